#!/usr/bin/env bash
# While the real program prints to a slow printer, the picture being printed is in its window:
# the last frame of the match display, not the print question, also when Enter follows "y" within
# one display refresh (the question with "Y_" was just presented, and the printout's picture would
# wait for the next refresh); and the window is drawn again when it is uncovered in the middle of
# the printout.
# Usage: print_shown.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1

# The ring's hearts cover about a sixth of the page; the question shows none of their colour.
hearts_shown() {
  awk -v share="$(window_share "$heart_cyan")" 'BEGIN { exit !(share > 0.08) }'
}
# Up to SECS seconds for the hearts to be in the window.
wait_hearts() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    hearts_shown && return 0
    sleep 0.1
  done
  return 1
}

# 200 bytes a second: the page's 28804 bytes take over two minutes.
fifo_reader "$work/lp.fifo" "$work/printed" 200 || exit 1
game_start PARAMORO_PRINTER="$work/lp.fifo" || exit 1
for reply in y Ann y 1 Bob y; do answer "$reply"; done
wait_screen "$match_frame" 30 || fail "the match display did not show"
xdotool key a b
wait_screen "$first_question" 10 || fail "the print question did not show"
xdotool key --delay 1 y Return
wait_size "$work/printed" 200 60 || fail "nothing reached the printer"
hearts_shown || fail "during the printout the window shows no hearts (share $(window_share "$heart_cyan"))"

window=$(xdotool search --name '^Paramoro$' | head -n1)
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
wait_hearts 5 || fail "uncovered during the printout, the window was not drawn again"
printed=$(file_size "$work/printed")
[ "$printed" -lt 28804 ] || fail "the printout was over before the checks ($printed bytes)"

finish print_shown
