# shellcheck shell=bash
# What the real program shows, for the script tests: the picture it was last given, through its
# own screenshots, and what the window on the virtual display holds; sourced with game.sh, which
# it brings.
# Needs $work (the game's current folder); stops unless ImageMagick is there.
#
#   picture_colours FILE      the colours of a picture, "R,G,B" each, sorted, on one line
#   wait_screen COLOURS SECS  take screenshots (Print Screen) until one shows exactly these
#                             colours; false when none did within SECS seconds
#   shot_taken FILE SECS      press Print Screen, once a second, until the screenshot FILE is
#                             there; false when it was not within SECS seconds
#   window_share R,G,B        the share (0 to 1) of the game's window, as the display shows it
#                             now, in about that colour
#
# The pictures these look for, by their colours: the first question, a frame of the match
# display, the thank-you screen; the colour of the match display's ring of hearts.
# shellcheck disable=SC2034 # read by the tests that source this
{
  first_question="0,0,170 170,0,0 255,255,255"
  match_frame="0,0,170 0,170,170 170,0,0 255,255,255"
  thank_you="0,0,0 85,255,255"
  heart_cyan="0,170,170"
}
# shellcheck source=game.sh
source "$(dirname "${BASH_SOURCE[0]}")/game.sh"
find_magick
# The helpers here read the page's own colours: the games they start save the exact 640 x 350
# picture, not the one as seen, whose smooth step blends them.
export PARAMORO_SCREENSHOT=exact

picture_colours() {
  "${magick:?}" "$1" -unique-colors -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p' | sort | paste -sd ' '
}

# One screenshot; its file name, once it is complete.
shoot() {
  local before after i
  before=$(count_files "${work:?}" 'paramoro-*.png')
  xdotool key Print
  for ((i = 0; i < 20; i++)); do
    after=$(newest_file "$work" 'paramoro-*.png')
    if [ "$(count_files "$work" 'paramoro-*.png')" -gt "$before" ] &&
      "$magick" "$after" info: >/dev/null 2>&1; then
      echo "$after"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

wait_screen() {
  local want=$1 limit=$(($2 * 4)) i shot
  for ((i = 0; i < limit; i++)); do
    shot=$(shoot) && [ "$(picture_colours "$shot")" = "$want" ] && return 0
    sleep 0.25
  done
  return 1
}

shot_taken() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    ((i % 10)) || xdotool key Print
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

window_share() {
  local window X Y WIDTH HEIGHT
  window=$(xdotool search --name '^Paramoro$' | head -n1)
  [ -n "$window" ] || { echo 0; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The smooth step blends the edges of each area: near colours count.
  "$magick" x:root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -fuzz 12% \
    -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" -format '%[fx:mean]' info: 2>/dev/null ||
    echo 0
}
