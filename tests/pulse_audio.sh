#!/usr/bin/env bash
# The real program's tune through a PulseAudio server of the test's own (private runtime folder
# and socket, a null sink, its monitor recorded): fails on any underrun of the game's stream, on
# a dropout inside a note, on a note start or gap more than 1 ms off the tone change sent, and
# when the tune is not heard at all. Every process it starts ends with it.
# Usage: pulse_audio.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/checks.sh
source "$1/tests/lib/checks.sh"
test_dirs "$@"
need pulseaudio parec pactl Xvfb xdotool python3
need_built "$program"

# About 25 s of the tune. The measurement's own clean-up ends the server, the display, the
# recorder and the game, also when it fails or is stopped by the time limit.
CHECK=1 SERVER=pulseaudio timeout -k 10 240 bash "$src/tests/lib/pulse_measure.sh" "$build" 25
status=$?
if [ "$status" -eq 0 ]; then
  echo "pulse_audio: no underrun, no dropout, the tune's timing exact"
else
  echo "pulse_audio: FAILED (status $status)"
fi
exit "$status"
