#!/usr/bin/env bash
# Measures the desktop backend on the real program under Xvfb: CPU while it waits, the cost of a
# present, the timer tick's period and jitter over a minute of the match display with its tune,
# and the captured sound (SDL's disk audio driver) against the tone changes the game sent.
# Usage: bench/desktop_measure.sh [build dir] [seconds of music]   (defaults: build/release, 60)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "${1:-$src/build/release}" && pwd)
seconds=${2:-60}
program=$build/paramoro
# The timer's rate, for the analysis: from the C++ that owns it.
export PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference
# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "$build"
need python3
xvfb_start

# CPU seconds (user + system, all threads) the process has used so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"
}
# CPU use of process $1 over $2 seconds, in percent of one core.
cpu_percent() {
  local a b
  a=$(cpu_seconds "$1")
  sleep "$2"
  b=$(cpu_seconds "$1")
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.2f", (b - a) * 100 / s }'
}

game_start PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" ||
  true
sleep 2

echo "== CPU while the game waits for a key (first question), 10 s: $(cpu_percent "$game_pid" 10) %"

play_to_match
echo "== CPU during the match display with its tune, ${seconds} s: $(cpu_percent "$game_pid" "$seconds") %"
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=""

python3 "$here/desktop_analyze.py" "$work/trace.txt" "$work/sound.raw"

# A Delay: the farewell screen waits five seconds.
game_start || true
sleep 1
answer n
echo "== CPU during the farewell's 5 s Delay, 4 s: $(cpu_percent "$game_pid" 4) %"
wait "$game_pid" || true
game_pid=""
