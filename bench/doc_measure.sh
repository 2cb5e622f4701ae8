#!/usr/bin/env bash
# Start-up of the real program under Xvfb with a document of about 1 GB (the delivered text many
# times over, with the delivered sum): the time from launch to the first question on the screen,
# and the peak memory (/usr/bin/time -v), against the same with the delivered document.
# Usage: bench/doc_measure.sh [build dir] [document size in MB]   (defaults: build/release, 1024)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
megabytes=${2:-1024}
# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "${1:-$src/build/release}"
need python3 /usr/bin/time

# The delivered text without its Ctrl-Z, repeated, then one short line that brings the sum back to
# the delivered one: the whole file is read and the game starts.
python3 - "$src/Paramoro.doc" "$work/big.doc" "$megabytes" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
text = text[: text.index(b"\x1a")]
assert text.endswith(b"\r\n")

def line_sum(data):
    total = 0
    for line in data.split(b"\r\n"):
        total += sum(line[:255])
    return total

one = line_sum(text)
copies = int(sys.argv[3]) * 1024 * 1024 // len(text)
need = (one - copies * one) % 65536  # what the last line must add
last = bytearray()
while need > 0:
    c = min(need, 122)
    if c in (10, 13, 26):
        c -= 5
    last.append(c)
    need -= c
with open(sys.argv[2], "wb") as out:
    block = text * 256
    for _ in range(copies // 256):
        out.write(block)
    out.write(text * (copies % 256))
    for start in range(0, len(last), 200):
        out.write(bytes(last[start:start + 200]) + b"\r\n")
PY

xvfb_start

# Launch to the first question: Print Screen saves the page once the game waits for the answer.
# Prints "SECONDS PEAK_KB".
measure() {
  rm -f paramoro-*.png "$work/time.txt"
  local began ended window
  began=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$program" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  game_window >&2 || return 1
  for ((try = 0; try < 1500; try++)); do
    xdotool key Print
    [ -s paramoro-0001.png ] && break
    sleep 0.01
  done
  ended=$(date +%s.%N)
  [ -s paramoro-0001.png ] || { echo "the first question did not come" >&2; return 1; }
  answer n  # the farewell, five seconds, then the end
  wait_exit "$game_pid" 20
  game_pid=""
  [ "$status" = 1 ] || { echo "exit code $status: $(cat "$work/game.err")" >&2; return 1; }
  local peak
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  awk -v a="$began" -v b="$ended" -v p="$peak" 'BEGIN { printf "%.2f %d\n", b - a, p }'
}

report() {
  local label=$1 runs=3 i line
  for ((i = 1; i <= runs; i++)); do
    line=$(measure) || exit 1
    echo "$label run $i: to the first question $(echo "$line" | cut -d' ' -f1) s," \
      "peak RSS $(($(echo "$line" | cut -d' ' -f2) / 1024)) MB"
  done
}

cp "$src/Paramoro.doc" "$work/Paramoro.doc"
report "delivered document ($(stat -c %s Paramoro.doc) bytes)"
mv "$work/big.doc" "$work/Paramoro.doc"
cat Paramoro.doc >/dev/null  # from the page cache, as after a first run
report "document of $(($(stat -c %s Paramoro.doc) / 1024 / 1024)) MB"
