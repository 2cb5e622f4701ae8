#!/usr/bin/env bash
# The match display with its tune under Xvfb with SDL's disk audio driver, programs side by side
# in interleaved rounds (builds of the game with different audio blocks, say): the process's CPU
# (its own CPU clock, ended threads included), each thread's, the audio thread's wakes a second,
# and the time from the last answer's Enter to its tone from the trace (the key to the tone's
# Sound call, plus the fixed delay every change sounds after).
# Usage: bench/audio_wakes.sh BUILD ROUNDS SECONDS PROGRAM...   (BUILD: a build folder, for the
# game's files; one line a program a round)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(cd "$1" && pwd)
rounds=$2
seconds=$3
shift 3
programs=("$@")
program=$build/paramoro
# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "$build"
need python3

cpu_seconds() {
  python3 -c 'import sys, time; print(f"{time.clock_gettime(((~int(sys.argv[1])) << 3) | 2):.6f}")' "$1"
}
# CPU seconds of each of process $1's threads: "name seconds" lines, the main thread as main,
# SDL's by their names, the others (the tick thread among them) together as other.
thread_cpu() {
  local t name
  for t in /proc/"$1"/task/*; do
    name=other
    [ "${t##*/}" != "$1" ] || name=main
    grep -q '^SDL' "$t/comm" 2>/dev/null && name=$(tr ' ' _ <"$t/comm")
    printf '%s %s\n' "$name" "$(awk '{ print $1 / 1e9 }' "$t/schedstat")"
  done 2>/dev/null
}
# Context switches of process $1's audio thread (SDL names it SDLAudioP<n> or SDLAudioDev<n>).
audio_switches() {
  local t n=0
  for t in /proc/"$1"/task/*; do
    grep -q '^SDLAudio' "$t/comm" 2>/dev/null || continue
    n=$((n + $(awk '/ctxt_switches/ { s += $2 } END { print s }' "$t/status")))
  done
  echo "$n"
}

for ((round = 1; round <= rounds; round++)); do
  for p in "${programs[@]}"; do
    program=$p
    xvfb_start
    game_start PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
    sleep 2
    play_to_match
    a=$(cpu_seconds "$game_pid")
    wa=$(audio_switches "$game_pid")
    thread_cpu "$game_pid" >"$work/threads.a"
    sleep "$seconds"
    b=$(cpu_seconds "$game_pid")
    wb=$(audio_switches "$game_pid")
    thread_cpu "$game_pid" >"$work/threads.b"
    kill -TERM "$game_pid"
    wait "$game_pid" || true
    game_pid=""
    # The key to its Sound call, plus the fixed latency of every change.
    traced=$(awk '$1 == "key" { key = $2 } $1 == "speaker" && $3 != 0 && !tone { tone = $2; at = key }
      $1 == "audio-late" { latency = $3 } END { if (tone && at) printf "%.2f", (tone - at + latency) / 1e6 }' \
      "$work/trace.txt")
    threads=$(awk -v s="$seconds" 'NR == FNR { a[$1] += $2; next } { b[$1] += $2 }
      END { for (n in b) printf " %s=%.3f", n, (b[n] - a[n]) * 100 / s }' "$work/threads.a" "$work/threads.b")
    awk -v p="$(basename "$p")" -v a="$a" -v b="$b" -v wa="$wa" -v wb="$wb" -v s="$seconds" -v t="${traced:--}" \
      -v th="$threads" \
      'BEGIN { printf "%s cpu=%.3f%% audio_wakes=%.1f/s key_tone=%s%s\n", p, (b - a) * 100 / s, (wb - wa) / s, t, th }'
    xvfb_stop
  done
done
