#!/usr/bin/env bash
# Plays the real program on the desktop backend under Xvfb, with SDL's disk audio driver
# capturing the speaker, through one whole pass of the tune; then measures every note of the
# capture against the tune table.
# usage: bench/tune_capture.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display

cd "$root"   # the game needs its document beside it
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker.raw" "$build/paramoro" &
game=$!
for _ in $(seq 50); do xdotool search --name Paramoro >/dev/null 2>&1 && break; sleep 0.1; done
answer() { xdotool type --delay 20 "$1"; xdotool key Return; sleep 0.2; }
sleep 0.5
answer y; answer Ann; answer y; answer 1; answer Bob; answer y
echo "playing one pass of the tune (about 65 s)..."
sleep 70
xdotool key a; sleep 0.3; xdotool key b; sleep 0.5
answer n
wait "$game" || true
# The tune table and the timer's rate from the C++ that owns them.
PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference python3 "$root/bench/tune_pass.py" "$work/speaker.raw" 48000
