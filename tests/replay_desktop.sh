#!/usr/bin/env bash
# A game played in the real program's window, recorded (PARAMORO_RECORD), then played again from
# its recording: in the window, where it runs by itself to the same printout and end; and on the
# simulated PC, to the same end and printout, which is the match display's last frame, dot for
# dot.
# Usage: replay_desktop.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy PARAMORO_SCREENSHOT=exact
replayer="$build/tests/web/sim_reference"
need_built "$replayer"
xvfb_start || exit 1

# ---- Played and recorded: a girl and one boy, a key at the match display, a printout.
game_start PARAMORO_RECORD="$work/game.rec" PARAMORO_PRINTER="$work/played.prn" || exit 1
for reply in y Ann y 1 Bob y; do answer "$reply"; done
wait_screen "$match_frame" 30 || fail "the match display did not show"
xdotool key a b
wait_screen "$first_question" 10 || fail "the print question did not show"
xdotool key --delay 50 y Return
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 1 ] || fail "the game played ended with $status, not 1: $(cat "$work/game.err")"
[ -s "$work/game.rec" ] || fail "no recording was kept: $(cat "$work/game.err")"
[ -s "$work/played.prn" ] || fail "the game played printed nothing"
size=$(stat -c %s "$work/game.rec")
[ "$size" -lt 1500 ] || fail "the recording takes $size bytes"
echo "recording: $size bytes"

# ---- In the window again, no key typed: the same printout, the same end.
PARAMORO_PRINTER="$work/replayed.prn" "$program" --replay "$work/game.rec" >"$work/game.out" \
  2>"$work/game.err" &
game_pid=$!
game_window || exit 1
wait_exit "$game_pid" 60
game_pid=""
[ "$status" = 1 ] || fail "the replay in the window ended with $status: $(cat "$work/game.err")"
cmp -s "$work/played.prn" "$work/replayed.prn" || fail "the replay in the window printed otherwise"
[ ! -s "$work/game.err" ] || fail "the replay said: $(cat "$work/game.err")"

# ---- On the simulated PC.
mkdir -p "$work/sim"
"$replayer" --replay "$work/game.rec" "$work/sim" >"$work/sim.out" 2>&1 ||
  fail "the simulated PC did not replay it: $(cat "$work/sim.out")"
cmp -s "$work/played.prn" "$work/sim/printer.bin" || fail "the simulated PC printed otherwise"
[ "$(cat "$work/sim/exit.txt")" = 1 ] || fail "on the simulated PC the game ended with $(cat "$work/sim/exit.txt")"
[ "$(cat "$work/sim/diverged.txt")" = 0 ] || fail "on the simulated PC the game went another way"

finish replay_desktop
