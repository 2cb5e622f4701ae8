#!/usr/bin/env bash
# paramoro-render on a whole recorded game (the dialogue, the shuffle, the match display, the
# printout): how many times faster than the game's own length, the processor time and peak
# memory (GNU time), and the video's size; medians of RUNS runs (5 by default). CPUS=0-1 runs it
# on those processors alone (taskset), as on a smaller machine.
# usage: bench/render_measure.sh [BUILD_DIR] [BOYS]   (default build/release, 3 boys)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
boys=${2:-3}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The recorded game is played where the document is.
(cd "$root" && "$build/bench/render_recording" "$work/game.paramoro" "$boys")
game_ms=$(sed -n 's/^end \([0-9]*\)$/\1/p' "$work/game.paramoro")

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/runs"
for _ in $(seq "$runs"); do
  ${CPUS:+taskset -c "$CPUS"} /usr/bin/time -v -o "$work/time" \
    "$build/paramoro-render" "$work/game.paramoro" "$work/game.webm"
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; wall = s }
    /User time/ { user = $2 } /System time/ { sys = $2 }
    /Maximum resident set size/ { peak = $2 / 1024 }
    END { print wall, user + sys, peak }' "$work/time" >>"$work/runs"
done

wall=$(awk '{ print $1 }' "$work/runs" | median)
cpu=$(awk '{ print $2 }' "$work/runs" | median)
peak=$(awk '{ print $3 }' "$work/runs" | median)
size=$(stat -c %s "$work/game.webm")
processors=$(${CPUS:+taskset -c "$CPUS"} nproc)
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
threads=$((processors < 2 ? 2 : processors > 8 ? 8 : processors))
echo "processor: ${model:-unknown}, $processors available; the VP9 encoder on $threads threads"
echo "game: $boys boys, $(awk -v ms="$game_ms" 'BEGIN { printf "%.1f", ms / 1000 }') s; $runs runs, medians:"
awk -v ms="$game_ms" -v wall="$wall" -v cpu="$cpu" -v peak="$peak" -v size="$size" 'BEGIN {
  printf "  wall %.2f s = %.1f x real time; processor time %.2f s (%.0f%% of one); peak %.0f MB\n",
         wall, ms / 1000 / wall, cpu, 100 * cpu / wall, peak
  printf "  video %.1f MB (%.2f Mbit/s)\n", size / 1048576, size * 8 / (ms / 1000) / 1e6 }'
