#!/usr/bin/env bash
# Measures the desktop backend on the real program under Xvfb: CPU while it waits, the cost of a
# present, the timer tick's period and jitter over a minute of the match display with its tune,
# and the captured sound (SDL's disk audio driver) against the tone changes the game sent.
# Usage: bench/desktop_measure.sh [build dir] [seconds of music]   (defaults: build/release, 60)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "${1:-$src/build/release}" && pwd)
seconds=${2:-60}
program=$build/paramoro
# The timer's rate, for the analysis: from the C++ that owns it.
export PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference
[ -x "$program" ] || { echo "no program at $program: build it first (./setup)"; exit 1; }
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (./setup installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
cp "$src/Paramoro.doc" "$work/"
cd "$work"

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 50; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# CPU seconds (user + system, all threads) the process has used so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"
}
# CPU use of process $1 over $2 seconds, in percent of one core.
cpu_percent() {
  local a b
  a=$(cpu_seconds "$1")
  sleep "$2"
  b=$(cpu_seconds "$1")
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.2f", (b - a) * 100 / s }'
}

PARAMORO_TRACE=$work/trace.txt SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw \
  "$program" >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Paramoro$' | head -n1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 2

echo "== CPU while the game waits for a key (first question), 10 s: $(cpu_percent "$game_pid" 10) %"

source "$here/answers.sh"
play_to_match
echo "== CPU during the match display with its tune, ${seconds} s: $(cpu_percent "$game_pid" "$seconds") %"
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=""

python3 "$here/desktop_analyze.py" "$work/trace.txt" "$work/sound.raw"

# A Delay: the farewell screen waits five seconds.
"$program" >/dev/null 2>&1 &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Paramoro$' | head -n1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1
answer n
echo "== CPU during the farewell's 5 s Delay, 4 s: $(cpu_percent "$game_pid" 4) %"
wait "$game_pid" || true
game_pid=""
