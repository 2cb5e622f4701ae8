#!/usr/bin/env bash
# One present at 1152 x 864 on the window-surface path against its floors, in the same run: each
# round starts one Xvfb, plays each given game to the match display and takes the median of its
# trace's present costs over ANIM_S seconds of it, then runs direct_present under the same server.
# Rounds interleave the games (A B A B ...). Prints each round, then the medians over rounds.
# Usage: bench/present_measure.sh BUILD [runs] [GAME...]   (default: BUILD's paramoro; 5 runs;
# ANIM_S=15)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "${1:?usage: present_measure.sh BUILD [runs] [GAME...]}" && pwd)
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
anim_s=${ANIM_S:-15}
program=$build/paramoro
games=("$@")
[ "${#games[@]}" -gt 0 ] || games=("$program")
floor=$build/bench/direct_present

# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "$build"

# The median present cost over the match display: the trace's presents in its last ANIM_S - 1
# seconds (the shuffle before it redraws the whole picture with each new palette).
match_median() {
  python3 - "$1" "$anim_s" <<'PY'
import statistics, sys
costs = [(int(l.split()[1]), int(l.split()[2]) / 1e6) for l in open(sys.argv[1]) if l.startswith("present ")]
end = costs[-1][0]
match = [c for at, c in costs if at > end - (float(sys.argv[2]) - 1) * 1e9]
print(f"{statistics.median(match):.3f} {len(match)}")
PY
}

for ((run = 1; run <= runs; run++)); do
  xvfb_start
  for ((g = 0; g < ${#games[@]}; g++)); do
    rm -f "$work/trace.txt"
    PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
      "${games[g]}" >"$work/game.out" 2>"$work/game.err" &
    game_pid=$!
    game_window
    sleep 1
    play_to_match
    sleep "$anim_s"
    kill -TERM "$game_pid"
    wait_exit "$game_pid" 10
    game_pid=""
    read -r median count < <(match_median "$work/trace.txt")
    echo "run $run game $g: present $median ms ($count presents)"
    echo "$median" >>"$work/game$g"
  done
  # One line: "update MS memcpy MS scale MS".
  read -ra floors < <("$floor" 1152 864 200)
  for ((i = 0; i + 1 < ${#floors[@]}; i += 2)); do
    echo "run $run floor ${floors[i]}: ${floors[i + 1]} ms"
    echo "${floors[i + 1]}" >>"$work/floor_${floors[i]}"
  done
  xvfb_stop
done
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
scale=$(median "$work/floor_scale")
for ((g = 0; g < ${#games[@]}; g++)); do
  echo "game $g (${games[g]}): present $(median "$work/game$g") ms," \
    "$(awk -v a="$(median "$work/game$g")" -v b="$scale" 'BEGIN { printf "%.2f", a / b }')x the scale floor"
done
for what in update memcpy scale; do echo "floor $what: $(median "$work/floor_$what") ms"; done
