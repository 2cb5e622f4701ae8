#!/usr/bin/env bash
# Paramoro and DOSBox side by side on this machine, each program under its own Xvfb with SDL's
# disk audio driver: CPU while waiting for a key, CPU while animating with a tone each tick, the
# time from exec to the first picture, peak memory; then the frame benchmark and the cost of a
# present against a minimal SDL2 program's. DOSBox runs small .COM programs of our own
# (bench/dos/*.asm: waiting for a key by polling and by a blocking read, a paced animation with
# a tone each tick), never a game. Prints min / median / max over the runs and the ratios.
# Usage: bench/compare.sh [build dir] [runs]   (defaults: build/release, 5; WAIT_S, ANIM_S set the
# seconds each CPU figure is measured over, 10 and 20; NO_BUILD=1 uses the build as it is)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build/release}
runs=${2:-5}
wait_s=${WAIT_S:-10}
anim_s=${ANIM_S:-20}

if [ -z "${NO_BUILD:-}" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j8 >/dev/null
fi
need=()
command -v dosbox >/dev/null || need+=(dosbox)
command -v nasm >/dev/null || need+=(nasm)
for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || need+=("${tool,,}"); done
[ "${#need[@]}" -eq 0 ] || apt-get install -y --no-install-recommends "${need[@]/xvfb/xvfb}" >/dev/null

# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
game_folder "$src" "$build"
# The watchers of peak memory, after the programs they watch.
at_exit wait_all
wait_all() { wait 2>/dev/null || true; }
nasm -f bin -o "$work/pollkey.com" "$here/dos/waitkey.asm"
nasm -f bin -DBLOCKING -o "$work/readkey.com" "$here/dos/waitkey.asm"
nasm -f bin -o "$work/animate.com" "$here/dos/animate.asm"
direct=$build/bench/direct_present
if [ ! -x "$direct" ]; then
  read -ra sdl <<<"$(pkg-config --cflags --libs sdl2)"
  c++ -O2 -std=c++20 -o "$work/direct_present" "$here/direct_present.cpp" "${sdl[@]}"
  direct=$work/direct_present
fi

stop_program() {
  kill -TERM "$game_pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  reap "$game_pid"
  game_pid=""
}
# CPU seconds of process $1 so far, all its threads, from the scheduler's nanosecond counts (the
# tick-based user and system times move in 10 ms steps, too coarse for a process that sleeps).
cpu_seconds() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f", s / 1e9 }'; }
# CPU use of process $1 over $2 seconds, in percent of one core; nothing if it did not last.
cpu_percent() {
  local a b
  a=$(cpu_seconds "$1")
  sleep "$2"
  b=$(cpu_seconds "$1")
  kill -0 "$1" 2>/dev/null || return 0
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.3f", (b - a) * 100 / s }'
}
# Follows the peak resident memory (VmHWM, MiB) of process $1 into file $2 until it ends.
watch_peak() {
  while kill -0 "$1" 2>/dev/null; do
    awk '/^VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status" 2>/dev/null >"$2.new" &&
      [ -s "$2.new" ] && mv "$2.new" "$2"
    sleep 0.05
  done
}
# Starts a program (sets game_pid); in $ms the milliseconds from its exec to the first picture,
# which shows EGA colour $1 in the middle of the screen.
start_timed() {
  local t0 t1 colour=$1
  shift
  rm -f "$work/seen"
  python3 "$here/first_picture.py" "$colour" 20 >"$work/seen" &
  local watcher=$! i
  for ((i = 0; i < 500; i++)); do grep -q ready "$work/seen" 2>/dev/null && break; sleep 0.01; done
  t0=$EPOCHREALTIME
  "$@" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  wait "$watcher" || true
  t1=$(sed -n 2p "$work/seen")
  ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { if (b == "") print "nan"; else printf "%.1f", (b - a) * 1000 }')
}
# Keeps a figure of one run; a run that failed to give it is left out.
record() {
  case "$2" in "" | nan) echo "   (no $1 in run $run)" ;; *) echo "$2" >>"$work/$1" ;; esac
}

finish_game() {
  xdotool key space
  sleep 0.6
  xdotool key space
  sleep 0.5
  answer n
  for ((i = 0; i < 150; i++)); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
}

echo "== $runs runs a side; CPU over ${wait_s} s waiting and ${anim_s} s animating"
for ((run = 1; run <= runs; run++)); do
  # Paramoro: the first question, then a whole game with the match display and its tune.
  xvfb_start
  rm -f "$work/trace.txt"
  start_timed 1 env PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE=/dev/null "$program"
  record p_start "$ms"
  rm -f "$work/peak"
  watch_peak "$game_pid" "$work/peak" &
  watcher=$!
  game_window || true
  sleep 2
  record p_wait "$(cpu_percent "$game_pid" "$wait_s")"
  play_to_match
  record p_anim "$(cpu_percent "$game_pid" "$anim_s")"
  finish_game
  wait "$watcher" || true
  record p_rss "$(cat "$work/peak" 2>/dev/null)"
  stop_program
  record p_present "$(python3 - "$work/trace.txt" <<'PY'
import statistics, sys
try:
    costs = [int(l.split()[2]) / 1e6 for l in open(sys.argv[1]) if l.startswith("present ")]
    print(f"{statistics.median(costs[1:] or costs):.3f}")
except (OSError, statistics.StatisticsError):
    pass
PY
)"
  # The last answer's Enter starts the shuffle's first beep: the key's time to the Sound call, plus
  # the fixed latency each tone change sounds after (exact while no change comes too late).
  record p_keytone "$(awk '$1 == "key" { key = $2 } $1 == "speaker" && $3 != 0 && !tone { tone = $2; at = key }
    $1 == "audio-late" { late = $2; latency = $3 }
    END { if (tone && at && late == 0) printf "%.1f", (tone - at + latency) / 1e6 }' "$work/trace.txt" 2>/dev/null)"
  grep -m1 '^presenter' "$work/trace.txt" | awk '{ print $2 }' >"$work/p_path" || true
  xvfb_stop

  # DOSBox: polling for a key, then a blocking read, then the paced animation.
  for prog in pollkey readkey animate; do
    xvfb_start
    start_timed 5 env HOME="$work" SDL_VIDEO_CENTERED=1 SDL_AUDIODRIVER=disk \
      SDL_DISKAUDIOFILE=/dev/null dosbox -exit "$work/$prog.com"
    rm -f "$work/dpeak"
    watch_peak "$game_pid" "$work/dpeak" &
    watcher=$!
    sleep 2
    if [ "$prog" = animate ]; then
      record d_anim "$(cpu_percent "$game_pid" "$anim_s")"
    else
      record "d_$prog" "$(cpu_percent "$game_pid" "$wait_s")"
    fi
    [ "$prog" = pollkey ] && record d_start "$ms"
    stop_program
    wait "$watcher" || true
    record "d_rss_$prog" "$(cat "$work/dpeak" 2>/dev/null)"
    xvfb_stop
  done
  record d_rss "$(sort -g "$work"/d_rss_* 2>/dev/null | tail -n1)"
  rm -f "$work"/d_rss_*

  # The floor for a present: a minimal SDL2 program's direct scale at the same size.
  xvfb_start
  "$direct" 1152 864 120 | awk '{ print $2 }' >>"$work/floor_present"
  xvfb_stop
  echo "   run $run done"
done

frame=$("$build/bench/paramoro_bench" --benchmark_filter=PairingMatchFrame --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ { print $2 }')

python3 - "$work" "$frame" "$(cat "$work/p_path" 2>/dev/null)" <<'PY'
import statistics, sys
work, frame, path = sys.argv[1], sys.argv[2], sys.argv[3] or "gl"
def values(name):
    try:
        return [float(v) for v in open(f"{work}/{name}") if v.strip()]
    except FileNotFoundError:
        return []
def summary(v, digits=2):
    if not v:
        return "-"
    return f"{statistics.median(v):.{digits}f} ({min(v):.{digits}f}-{max(v):.{digits}f})"
def ratio(a, b):
    if not a or not b or statistics.median(b) == 0:
        return "-"
    return f"{statistics.median(a) / statistics.median(b):.2f}"
rows = [
    ("CPU waiting at a question, % of a core", "p_wait", "d_pollkey", 3, "polling INT 16h AH=01"),
    ("", "p_wait", "d_readkey", 3, "blocking INT 16h AH=00"),
    ("CPU in the match display with the tune, %", "p_anim", "d_anim", 3, "redraw every 9 ticks, tone each tick, HLT"),
    ("Exec to the first picture, ms", "p_start", "d_start", 1, "first mode 10h picture"),
    ("Peak RSS over a whole game, MiB", "p_rss", "d_rss", 1, "largest of its three programs"),
]
print(f"\n| Figure | Paramoro median (min-max) | DOSBox median (min-max) | Ratio |")
print("|---|---|---|---|")
for title, p, d, digits, note in rows:
    print(f"| {title} | {summary(values(p), digits)} | {summary(values(d), digits)} ({note}) | {ratio(values(p), values(d))} |")
if values("p_keytone"):
    print(f"| Key to tone onset in the audio stream, ms | {summary(values('p_keytone'), 1)} | | |")
print(f"| One match frame drawn in memory, us | {frame} (median of 9) | | |")
print(f"| One present at 1152x864, ms ({path}) | {summary(values('p_present'), 3)} | minimal SDL2 direct present: {summary(values('floor_present'), 3)} | {ratio(values('p_present'), values('floor_present'))} |")
PY
