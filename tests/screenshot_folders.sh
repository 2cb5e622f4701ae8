#!/usr/bin/env bash
# Screenshots of the real program when the current folder cannot take them: into the XDG
# pictures folder, else the home folder; with no folder left, one line says why and the game
# plays on.
# Usage: screenshot_folders.sh <source dir> <build dir>
set -uo pipefail

src=$1
program=$2/paramoro
# shellcheck source=lib/checks.sh
source "$src/tests/lib/checks.sh"
need Xvfb xdotool
[ -x "$program" ] || { echo "FAIL: $program was not built"; exit 1; }
# shellcheck source=lib/game.sh
source "$src/tests/lib/game.sh"
game_scratch
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset SDL_AUDIODRIVER XDG_PICTURES_DIR XDG_CONFIG_HOME
xvfb_start || exit 1

# Waits up to 5 seconds for standard error to hold a line matching the pattern.
wait_line() {
  local i
  for ((i = 0; i < 50; i++)); do
    grep -q "$1" "$work/game.err" && return 0
    sleep 0.1
  done
  return 1
}

# Each case: the game started in a folder that is then removed, so nothing can be written there.
#   name | HOME | XDG_PICTURES_DIR | where the picture must go ("" for nowhere)
cases=(
  "home without Pictures|$work/home1||$work/home1/paramoro-0001.png"
  "XDG pictures folder|$work/home2|$work/pics|$work/pics/paramoro-0001.png"
  "no home, no pictures folder|$work/a-file/home|$work/a-file/pictures|"
)
mkdir -p "$work/home1" "$work/home2" "$work/pics"
# Nothing, not even a library's cache, can make a home folder under a file.
: >"$work/a-file"
for entry in "${cases[@]}"; do
  IFS='|' read -r name home pictures want <<<"$entry"
  gone=$work/gone
  mkdir -p "$gone"
  cp "$src/Paramoro.doc" "$gone/"
  : >"$work/game.err"
  cd "$gone" || exit 1
  vars=(HOME="$home")
  [ -n "$pictures" ] && vars+=(XDG_PICTURES_DIR="$pictures")
  game_start "${vars[@]}" || { fail "$name: the game did not start"; continue; }
  cd "$work" || exit 1
  # Let the first question reach the window before its folder goes.
  sleep 1
  rm -rf "$gone"
  xdotool key Print
  if [ -n "$want" ]; then
    wait_line "saved the picture" || fail "$name: no line on standard error: $(cat "$work/game.err")"
    grep -qxF "paramoro: saved the picture as $want" "$work/game.err" ||
      fail "$name: $(cat "$work/game.err")"
    [ -s "$want" ] || fail "$name: $want was not written"
  else
    wait_line "cannot save the picture" || fail "$name: no line on standard error: $(cat "$work/game.err")"
    line=$(grep "cannot save the picture" "$work/game.err")
    for folder in "$pictures" "$home/Pictures" "$home"; do
      [[ "$line" == *"$folder: Not a directory"* ]] || fail "$name: '$folder' missing from: $line"
    done
  fi
  # The game plays on: the question still takes its answer, and the farewell ends the run.
  kill -0 "$game_pid" 2>/dev/null || fail "$name: the game ended on the screenshot"
  answer n
  wait_exit "$game_pid" 20
  game_pid=""
  [ "$status" = 1 ] || fail "$name: exit $status after the farewell, not 1"
  [ "$(grep -c . "$work/game.err")" -le 2 ] || fail "$name: more on standard error: $(cat "$work/game.err")"
done

finish screenshot_folders
