#!/usr/bin/env bash
# Both ways a picture reaches the window, on a virtual X display: the processor's scale into the
# window's own pixels and SDL's renderer (here Mesa's software GL). Each is chosen by
# PARAMORO_PRESENT and named in the trace; the two show the same picture, at the opening size and
# after a resize that leaves black bars; unset, the renderer is used only where a GPU can be opened.
# Usage: present_xvfb.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/game.sh
source "$1/tests/lib/game.sh"
game_folder "$@"
find_magick
compare=$(dirname "$magick")/compare
export SDL_AUDIODRIVER=dummy

pixel() { "$magick" "$1" -format "%[pixel:p{$2,$3}]" info:; }
is_colour() {  # pixel description, R, G, B
  case "$1" in *"($2,$3,$4)"*) return 0 ;; esac
  [ "$2,$3,$4" = "0,0,0" ] && [ "$1" = black ] && return 0
  return 1
}
# Grabs the screen once the middle of it shows the first page's blue (up to 10 s).
grab_page() {
  local try
  for ((try = 0; try < 100; try++)); do
    "$magick" x:root -depth 8 "$1" 2>/dev/null && is_colour "$(pixel "$1" 640 512)" 0 0 170 && return 0
    sleep 0.1
  done
  return 1
}
# Ends the game with SIGTERM and prints the presenter its trace names.
end_game() {
  kill -TERM "$game_pid"
  wait_exit "$game_pid" 10
  game_pid=""
  awk '$1 == "presenter" { print $2 }' "$1"
}

xvfb_start || exit 1
for path in software gpu; do
  game_start PARAMORO_PRESENT=$path PARAMORO_TRACE="$work/trace-$path.txt" || exit 1
  grab_page "$work/$path.png" || fail "$path: the first page never showed"
  # 1000 x 500: the page 666 pixels wide in the middle, black bars to its left and right.
  window=$(xdotool search --name '^Paramoro$' | head -n1)
  xdotool windowsize "$window" 1000 500
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  "$magick" x:root -depth 8 "$work/$path-resized.png"
  got=$(pixel "$work/$path-resized.png" $((X + 500)) $((Y + 250)))
  is_colour "$got" 0 0 170 || fail "$path: after a resize the middle shows $got"
  got=$(pixel "$work/$path-resized.png" $((X + 80)) $((Y + 250)))
  is_colour "$got" 0 0 0 || fail "$path: after a resize the bar left of the page shows $got"
  got=$(end_game "$work/trace-$path.txt")
  [ "$got" = "$path" ] || fail "asked for the $path presenter, the trace names '$got'"
done

# The two paths show the same pixels, give or take a rounding of the smooth step.
for shot in "" -resized; do
  if [ -s "$work/software$shot.png" ] && [ -s "$work/gpu$shot.png" ]; then
    differ=$("$compare" -metric AE -fuzz 1% "$work/software$shot.png" "$work/gpu$shot.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "the two presenters differ in $differ pixels${shot:+ after the resize}"
  fi
done

# Unset: the renderer only where a render node can be opened.
expected=software
for node in /dev/dri/renderD*; do
  [ -r "$node" ] && [ -w "$node" ] && expected=gpu
done
game_start PARAMORO_TRACE="$work/trace-default.txt" || exit 1
grab_page "$work/default.png" || fail "unset: the first page never showed"
got=$(end_game "$work/trace-default.txt")
[ "$got" = "$expected" ] || fail "unset, the presenter is '$got', not $expected"

finish present_xvfb
