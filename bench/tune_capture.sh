#!/usr/bin/env bash
# Plays the real program on the desktop backend under Xvfb, with SDL's disk audio driver
# capturing the speaker, through one whole pass of the tune; then measures every note of the
# capture against the tune table.
# usage: bench/tune_capture.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
# shellcheck source=../tests/lib/game.sh
source "$root/tests/lib/game.sh"
game_folder "$root" "$build"
need python3
xvfb_start

game_start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker.raw"
for reply in y Ann y 1 Bob y; do answer "$reply"; done
echo "playing one pass of the tune (about 65 s)..."
sleep 70
xdotool key a; sleep 0.3; xdotool key b; sleep 0.5
answer n
wait_exit "$game_pid" 30
game_pid=""
# The tune table and the timer's rate from the C++ that owns them.
PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference python3 "$root/bench/tune_pass.py" "$work/speaker.raw" 48000
