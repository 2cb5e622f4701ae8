#!/usr/bin/env bash
# The size of a recording (PARAMORO_RECORD) of real games played in the window under Xvfb: the
# smallest whole game (one boy, a printout) and the largest (eight boys, seven girls, long names),
# as text and gzipped (about what the page's share link carries, base64 adding a third).
# usage: bench/recording_measure.sh [BUILD_DIR]   (default build/release)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/lib/screen.sh
source "$root/tests/lib/screen.sh"
game_folder "$root" "${1:-$root/build/release}"
export SDL_AUDIODRIVER=dummy PARAMORO_SCREENSHOT=exact
xvfb_start || exit 1

# One game to its end: the answers, then what is typed at the match display and after it.
play() {
  local name=$1 reply
  shift
  game_start PARAMORO_RECORD="$work/$name.rec" PARAMORO_PRINTER="$work/$name.prn" || exit 1
  for reply in "$@"; do answer "$reply"; done
  wait_screen "$match_frame" 120 || { echo "FAIL: the $name game reached no match display"; exit 1; }
  xdotool key a b
  wait_screen "$first_question" 10 || { echo "FAIL: the $name game asked no print question"; exit 1; }
  answer "$after"
  wait_exit "$game_pid" 60
  game_pid=""
}

after=y
play smallest y Ann y 1 Bob y
long=()
for i in 1 2 3 4 5 6 7 8; do long+=("Boy number $i"); done
for i in 1 2 3 4 5 6 7; do long+=("Girl number $i"); done
after=n
play largest y "Annabelle Smith" y 8 "${long[@]}" y

printf '%-10s %8s %8s %8s\n' game inputs bytes gzipped
for name in smallest largest; do
  file="$work/$name.rec"
  [ -s "$file" ] || { echo "FAIL: no recording of the $name game: $(cat "$work/game.err")"; exit 1; }
  inputs=$(grep -cE '^[0-9]+ [0-9]+ ' "$file")
  printf '%-10s %8d %8d %8d\n' "$name" "$inputs" "$(stat -c %s "$file")" "$(gzip -9c "$file" | wc -c)"
done
