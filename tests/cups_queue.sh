#!/usr/bin/env bash
# Printing to a real CUPS server started here, on a loopback port with its own folders: the queue
# tests of paramoro_cups_tests against its raw queue, then the real program printing to it, and to
# a server that takes the connection and never answers, with and without a SIGTERM while it waits.
# Usage: cups_queue.sh <source dir> <build dir>
set -uo pipefail

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
program=$build/paramoro
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for tool in cupsd Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./setup installs it)"; exit 1; }
done
# shellcheck source=lib/cups.sh
source "$src/tests/lib/cups.sh"
# shellcheck source=lib/game.sh
source "$src/tests/lib/game.sh"
work=$(mktemp -d)
silent_pid=""
cleanup() {
  game_stop
  cups_stop
  [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$src/Paramoro.doc" "$work/"
cd "$work" || exit 1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # X and GL keep memory to the end
export SDL_AUDIODRIVER=dummy

if ! cups_start "$work/cups"; then
  echo "FAIL: the private CUPS server did not start"
  tail -n 20 "$work/cups/log/error_log" 2>/dev/null
  exit 1
fi
lpadmin -h "$CUPS_SERVER" -d "$cups_queue" || exit 1
PARAMORO_TEST_QUEUE=$cups_queue PARAMORO_TEST_JOBS=$cups_jobs "$build/tests/paramoro_cups_tests" ||
  fail "the queue tests failed"

# A server that accepts connections and never answers; it stops by itself after five idle minutes.
python3 -u -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
s.settimeout(300)
print(s.getsockname()[1])
held = []
try:
    while True:
        held.append(s.accept()[0])
        print("accepted")
except TimeoutError:
    pass
' >"$work/silent.log" &
silent_pid=$!
for ((i = 0; i < 50; i++)); do [ -s "$work/silent.log" ] && break; sleep 0.1; done
silent=127.0.0.1:$(head -n1 "$work/silent.log")

xvfb_start || exit 1
# The whole game typed ahead: the keys wait in the keyboard buffer until each is asked for, the
# last two ending the match display and answering the print question.
play_and_print() {
  answer y
  answer Ann
  answer y
  answer 1
  answer Bob
  answer y
  xdotool type --delay 30 ab
  answer y
}
job_files() { find "$cups_jobs" -name 'job-*' | wc -l; }

# ---- The real program prints one picture as one job of the whole dump.
jobs_before=$(job_files)
count_before=$(cups_job_count)
game_start PARAMORO_PRINTER="lp:$cups_queue" || exit 1
play_and_print
wait_exit "$game_pid" 60
game_pid=""
[ "$status" = 1 ] || fail "printing to the queue ended with $status, not 1: $(cat "$work/game.err")"
[ ! -s "$work/game.err" ] || fail "printing to the queue said: $(cat "$work/game.err")"
[ "$(cups_job_count)" = $((count_before + 1)) ] || fail "the server lists $(cups_job_count) jobs, not $((count_before + 1))"
for ((i = 0; i < 100; i++)); do [ "$(job_files)" -gt "$jobs_before" ] && break; sleep 0.1; done
newest=$(ls -t "$cups_jobs"/job-* 2>/dev/null | head -n1)
size=$(stat -c %s "$newest" 2>/dev/null || echo none)
[ "$size" = 28804 ] || fail "the printed job holds $size bytes, not 28804"

# ---- A server that never answers: one line, then the thank-you screen; the wait is bounded.
game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$silent" || exit 1
play_and_print
wait_exit "$game_pid" 60
game_pid=""
[ "$status" = 1 ] || fail "with a silent server the game ended with $status, not 1"
said=$(cat "$work/game.err")
[ "$(wc -l <"$work/game.err")" = 1 ] || fail "with a silent server standard error holds: $said"
case "$said" in
  *"queue anything on $silent: no answer within 5 s; the printer is not selected"*) ;;
  *) fail "with a silent server the game said: $said" ;;
esac

# ---- A SIGTERM while the game waits for that server ends the run at once, leaving no child.
accepted=$(grep -c accepted "$work/silent.log")
game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$silent" || exit 1
play_and_print
for ((i = 0; i < 300; i++)); do
  [ "$(grep -c accepted "$work/silent.log")" -gt "$accepted" ] && break
  sleep 0.1
done
sleep 0.5
children=$(pgrep -P "$game_pid" | wc -l)
[ "$children" = 0 ] || fail "the game has $children child processes"
sent=$(date +%s%N)
kill -TERM "$game_pid"
wait_exit "$game_pid" 10
ended=$(date +%s%N)
game_pid=""
[ "$status" = 255 ] || fail "SIGTERM while printing gave $status, not 255"
took=$(((ended - sent) / 1000000))
echo "SIGTERM while waiting for the print server: ended after $took ms"
[ "$took" -lt 2000 ] || fail "SIGTERM while printing took $took ms to end the run"

if [ "$failures" -eq 0 ]; then
  echo "cups_queue: all checks passed"
  exit 0
fi
echo "cups_queue: $failures check(s) failed"
exit 1
