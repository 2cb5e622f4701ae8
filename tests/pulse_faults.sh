#!/usr/bin/env bash
# The real program through a PulseAudio server of the test's own that stops answering (SIGSTOP)
# or dies and comes back: the game never waits for the sound device. Stopped during the tune,
# the game still ends after its farewell; stopped at a question, the next tone neither freezes
# the window nor holds up the run's end; killed and started again during the tune, the tune is
# heard again from the new server.
# Usage: pulse_faults.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/game.sh
source "$1/tests/lib/game.sh"
# shellcheck source=lib/pulse.sh
source "$1/tests/lib/pulse.sh"
test_dirs "$@"
need python3
# libpulse is not instrumented: with its server stopped and killed, ThreadSanitizer reports its
# own threads' buffers as races. The release and sanitizer builds run this; tsan plays the tune.
if grep -q '^PARAMORO_TSAN:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "pulse_faults: not under ThreadSanitizer (libpulse is not instrumented)"
  exit 0
fi
game_folder "$@"
xvfb_start || exit 1

# Up to the question before the shuffle, then its answer.
dialogue=(y Ann y 3 Bob Tom Max Eve Zoe)
last_answer=y

# Starts a fresh server, a recorder of its sink and the game on it.
start_run() {
  rm -f "$work/trace.txt" "$work/heard.raw"
  pulse_start || exit 1
  pulse_record "$work/heard.raw"
  game_start PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=pulseaudio || exit 1
  sleep 0.5
}

# Waits until the tune is heard in a capture; $1 the capture, $2 how long at most.
tune_heard() {
  PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference python3 "$src/tests/lib/tune_heard.py" "$1" "$2" >/dev/null
}

# The trace's keys, presents and ticks, as the checks below want them. $1 what to print:
#   gap SINCE_RETURN       the longest time in ms without a present from the Nth Return on
#   after_last_key         how many presents follow the last key
#   late                   the latest tick start against its schedule, in ms (0 without ticks)
trace_says() {
  python3 - "$work/trace.txt" "$@" <<'PY'
import sys
lines = [l.split() for l in open(sys.argv[1]) if len(l.split()) == 3]
presents = [int(l[1]) for l in lines if l[0] == "present"]
keys = [int(l[1]) for l in lines if l[0] == "key"]
returns = [int(l[1]) for l in lines if l[0] == "key" and l[2] == "13"]
what = sys.argv[2]
if what == "gap":
    since = returns[int(sys.argv[3])]
    times = [since] + [p for p in presents if p > since]
    print(round(max(b - a for a, b in zip(times, times[1:])) / 1e6))
elif what == "after_last_key":
    print(sum(p > keys[-1] for p in presents))
elif what == "late":
    print(round(max([int(l[2]) for l in lines if l[0] == "tick"], default=0) / 1e6))
PY
}

# ---- Stopped during the tune: the farewell, its exit code and the trace, in about 5 s.
start_run
for reply in "${dialogue[@]}" "$last_answer"; do answer "$reply"; done
tune_heard "$work/heard.raw" 60 || fail "the tune was not heard before the server was stopped"
kill -STOP "$pulse_pid"
sleep 1
xdotool key space
sleep 0.5
xdotool key space
sleep 0.5
answer n
began=$(date +%s%N)
wait_exit "$game_pid" 30
ended=$(date +%s%N)
game_pid=""
took=$(((ended - began) / 1000000))
echo "stopped during the tune: exit $status ${took} ms after the last key (the farewell lasts 5 s)"
[ "$status" = 1 ] || fail "with the server stopped the game ended with $status, not 1 after its farewell"
[ "$took" -lt 9000 ] || fail "the game took ${took} ms to end after the last key"
if [ -s "$work/trace.txt" ]; then
  [ "$(trace_says after_last_key)" -gt 0 ] || fail "nothing was shown after the last key"
else
  fail "no trace was written"
fi
pulse_stop

# ---- Stopped at a question, with the device let go: the shuffle's first beep asks for it.
start_run
for reply in "${dialogue[@]}"; do answer "$reply"; done
for ((i = 0; i < 100; i++)); do
  [ "$(pulse_streams)" = 0 ] && break
  sleep 0.1
done
[ "$(pulse_streams)" = 0 ] || fail "the game kept the sound device at a question"
kill -STOP "$pulse_pid"
answer "$last_answer"
# The shuffle and then the ring and its ticks, all with the server stopped.
sleep 12
kill -TERM "$game_pid"
wait_exit "$game_pid" 10
game_pid=""
[ "$status" = 255 ] || fail "SIGTERM with the server stopped gave $status, not 255"
if [ -s "$work/trace.txt" ]; then
  gap=$(trace_says gap ${#dialogue[@]})
  late=$(trace_says late)
  echo "stopped at a question: the longest time without a picture ${gap} ms; ticks up to ${late} ms late"
  # The match display draws every 500 ms.
  [ "$gap" -lt 1500 ] || fail "the window was not redrawn for ${gap} ms after the last answer"
  [ "$late" -lt 500 ] || fail "a tick ran ${late} ms late"
else
  fail "no trace was written after SIGTERM"
fi
pulse_stop

# ---- Killed and started again during the tune: the tune comes back on the new server.
start_run
for reply in "${dialogue[@]}" "$last_answer"; do answer "$reply"; done
tune_heard "$work/heard.raw" 60 || fail "the tune was not heard before the server was killed"
pulse_stop
pulse_start || exit 1
rm -f "$work/heard.raw"
pulse_record "$work/heard.raw"
if tune_heard "$work/heard.raw" 30; then
  echo "killed and started again: the tune is heard on the new server"
else
  fail "the tune was not heard on the server started again"
fi
xdotool key space
sleep 0.5
xdotool key space
sleep 0.5
answer n
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 1 ] || fail "after the server came back the game ended with $status, not 1"

finish pulse_faults
