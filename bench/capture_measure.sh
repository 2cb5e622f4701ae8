#!/usr/bin/env bash
# What Ctrl+F7's video costs the live game at the match display, on the real program under Xvfb:
# the process's CPU (all threads: the encoder's too) over the same stretch of the tune with and
# without the video, the median of a few rounds each; whether the timer ticks kept their time
# (their lateness in the trace) and how many pictures the encoder let go.
# Usage: bench/capture_measure.sh [build dir] [rounds] [seconds]   (build/release, 3, 20)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "${1:-$src/build/release}" && pwd)
rounds=${2:-3}
seconds=${3:-20}
program=$build/paramoro
export PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference
# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "$build"
need python3
export SDL_AUDIODRIVER=dummy
xvfb_start

# CPU seconds (user + system, all threads) the process has used so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"
}

# One run: the match display, then $seconds of its tune with the video ("video") or without
# ("none"). Prints the CPU in percent of one core; the trace is left in $work/trace-MODE-N.txt.
one_run() {
  local mode=$1 n=$2 a b
  rm -f "$work"/paramoro-*.webm
  game_start PARAMORO_TRACE="$work/trace-$mode-$n.txt" >/dev/null
  for reply in y Ann y 1 Bob y; do answer "$reply"; done
  # The shuffle, then the match display with its tune.
  sleep 8
  [ "$mode" = video ] && xdotool key ctrl+F7
  a=$(cpu_seconds "$game_pid")
  sleep "$seconds"
  b=$(cpu_seconds "$game_pid")
  if [ "$mode" = video ]; then
    xdotool key ctrl+F7
    local i
    for ((i = 0; i < 100; i++)); do
      grep -q "saved the video" "$work/game.err" && break
      sleep 0.1
    done
    grep -h "video" "$work/game.err" | tail -n1 >"$work/video-$n.txt"
  fi
  kill -TERM "$game_pid"
  wait "$game_pid" || true
  game_pid=""
  awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) * 100 / s }'
}

for mode in none video; do
  : >"$work/cpu-$mode.txt"
done
for ((n = 1; n <= rounds; n++)); do
  for mode in none video; do
    cpu=$(one_run "$mode" "$n")
    echo "round $n, $mode: CPU $cpu %"
    echo "$cpu" >>"$work/cpu-$mode.txt"
  done
done
for n in $(seq "$rounds"); do sed -n 's/.*saved the video/saved the video/p' "$work/video-$n.txt"; done
python3 "$here/capture_analyze.py" "$work" "$rounds" "$seconds"
