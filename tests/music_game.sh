#!/usr/bin/env bash
# A whole game with its tune and the beeps before it, the speaker captured by SDL's disk audio
# driver: the main flow, the tick thread and the audio thread together. Under ThreadSanitizer no
# race is allowed; the run ends with exit 1 after the farewell, and the capture holds the music.
# Usage: music_game.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
need python3
xvfb_start || exit 1

game_start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker.raw" \
  TSAN_OPTIONS="halt_on_error=1 suppressions=$src/tests/tsan.supp" || exit 1
for reply in y Ann y 2 Bob Tom Eve y; do answer "$reply"; done
# The shuffle, then the ring turning to the tune for eight seconds.
wait_screen "$match_frame" 60 || fail_now "the match display did not show: $(cat "$work/game.err")"
sleep 8
xdotool key a
sleep 1
xdotool key b
sleep 1
answer n
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 1 ] || { echo "FAIL: exit $status"; cat "$work/game.err"; exit 1; }
! grep -q ThreadSanitizer "$work/game.err" || { cat "$work/game.err"; fail_now "ThreadSanitizer reported a race"; }
# The speaker sounded in the seconds before the keys (the farewell after them is silent).
python3 "$src/tests/lib/sounded.py" "$work/speaker.raw" 12 8 || fail_now "no music in the capture"
echo "music_game: a game with music, no race"
