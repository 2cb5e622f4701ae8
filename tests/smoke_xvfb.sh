#!/usr/bin/env bash
# The real program on a virtual X display: the first question, screenshots, an answer typed with
# xdotool, the farewell and its exit code; the run ended by signals; no display, no game.
# Usage: smoke_xvfb.sh <source dir> <build dir>
# shellcheck disable=SC2119 # game_start's arguments are the game's variables, not the script's
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
# No sound card here: the run must go on silently.
unset SDL_AUDIODRIVER

# Waits for a file to appear, up to 5 seconds.
wait_file() {
  local i
  for ((i = 0; i < 50; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# ---- No display: the console line and exit code 1.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR= timeout 30 "$program" 2>"$work/nodisplay.err")
status=$?
expected="Sorry - Need EGA or better to run this program: Graphics hardware not detected"
[ "$status" -eq 1 ] || fail "without a display the exit code is $status, not 1"
[ "$out" = "$expected" ] || fail "without a display the output is '$out'"
[ "$(cat "$work/nodisplay.err")" = "paramoro: no display: neither DISPLAY nor WAYLAND_DISPLAY is set" ] ||
  fail "without a display, standard error says: $(cat "$work/nodisplay.err")"

# ---- SDL's invisible driver, chosen by name, is allowed; SIGTERM ends the run with 255.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$program" >"$work/dummy.out" 2>&1 &
game_pid=$!
sleep 1.5
kill -TERM "$game_pid" 2>/dev/null || fail "with the dummy driver the program ended by itself: $(cat "$work/dummy.out")"
wait_exit "$game_pid" 10
game_pid=""
[ "$status" = 255 ] || fail "SIGTERM gave exit code $status, not 255"

# ---- A virtual display.
xvfb_start || exit 1

# ---- The first question, two screenshots, then "n": the farewell for five seconds, exit 1.
game_start || exit 1
began=$(date +%s.%N)
# The first page reaches the window once the game waits for the answer; Print Screen saves it.
for ((try = 0; try < 50; try++)); do
  xdotool key Print
  wait_file paramoro-0001.png && break
done
[ -s paramoro-0001.png ] || fail "Print Screen saved no screenshot"
xdotool key ctrl+F5
wait_file paramoro-0002.png || fail "Ctrl+F5 saved no second screenshot (or overwrote the first)"
if [ -s paramoro-0001.png ]; then
  size=$("$magick" paramoro-0001.png -format '%wx%h' info:)
  [ "$size" = "640x350" ] || fail "the screenshot is $size, not 640x350"
  # Blue page, red frame, white text: those colours and no others.
  got=$(picture_colours paramoro-0001.png)
  [ "$got" = "$first_question" ] || fail "the first page's colours are: $got"
fi
# What the window shows: the page's blue in the middle, black bars at the top and bottom.
sleep 0.2
"$magick" "x:root" -depth 8 "$work/root.png" 2>/dev/null
middle=$("$magick" "$work/root.png" -format '%[pixel:p{640,512}]' info:)
corner=$("$magick" "$work/root.png" -format '%[pixel:p{640,2}]' info:)
case "$middle" in *"0,0,170"* | *"#0000AA"* | *"0000aa"*) ;; *) fail "the window's middle shows $middle" ;; esac
case "$corner" in *"(0,0,0)"* | *black*) ;; *) fail "above the letterboxed page the window shows $corner" ;; esac
# Keys the window keeps do not reach the game: F11 twice toggles full screen and back.
xdotool key F11
sleep 0.3
xdotool key F11
xdotool type --delay 50 n
xdotool key Return
# The farewell: black with one line in light red. A busy machine may take a moment to show it.
farewell="0,0,0 255,85,85"
got=""
for shot in 3 4 5 6 7 8; do
  sleep 0.5
  xdotool key Print
  wait_file "paramoro-000$shot.png" || break
  got=$(picture_colours "paramoro-000$shot.png")
  [ "$got" = "$farewell" ] && break
done
[ "$got" = "$farewell" ] || fail "the farewell's colours are: $got"
wait_exit "$game_pid" 20
game_pid=""
ended=$(date +%s.%N)
[ "$status" = 1 ] || fail "after the farewell the exit code is $status, not 1 ($(cat "$work/game.err"))"
awk -v a="$began" -v b="$ended" 'BEGIN { exit !(b - a >= 5) }' || fail "the farewell did not last five seconds"
[ ! -s "$work/game.out" ] || fail "the game wrote to standard output: $(cat "$work/game.out")"
# Each screenshot is named in one line; besides those, at most one line (no sound here).
for shot in paramoro-0*.png; do
  grep -qxF "paramoro: saved the picture as $PWD/$shot" "$work/game.err" ||
    fail "no line on standard error names $shot: $(cat "$work/game.err")"
done
lines=$(grep -vc '^paramoro: saved the picture as ' "$work/game.err")
[ "$lines" -le 1 ] || fail "more than one other line on standard error: $(cat "$work/game.err")"

# ---- SIGINT at the question ends the run at once with 255.
game_start || exit 1
sleep 1
kill -INT "$game_pid"
wait_exit "$game_pid" 5
game_pid=""
[ "$status" = 255 ] || fail "SIGINT gave exit code $status, not 255"

finish smoke_xvfb
