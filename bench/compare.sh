#!/usr/bin/env bash
# Paramoro and DOSBox side by side on this machine, each program under its own Xvfb with SDL's
# disk audio driver: CPU while waiting for a key, CPU while animating with a tone each tick, the
# time from exec to the first picture, peak memory, the time from a key to its tone in the sound
# written; then the frame benchmark and the cost of a present against a minimal SDL2 program's on
# the same window-surface path. DOSBox runs small .COM programs of our own (bench/dos/*.asm:
# waiting for a key by polling and by a blocking read, a paced animation with a tone each tick),
# never a game, with its audio paced at real time and its window doubled (1280 x 700, near the
# game's 1152 x 864); the animation also runs as the script first had it (audio at SDL 1.2's
# default disk delay, 640 x 350), to show what that changed. Prints min / median / max over the
# runs and the ratios.
# Usage: bench/compare.sh [build dir] [runs]   (defaults: build/release, 5; WAIT_S, ANIM_S set the
# seconds each CPU figure is measured over, 10 and 20; NO_BUILD=1 uses the build as it is;
# OTHER=DIR plays the game of another build in each round too, right after this one's, for a
# before / after pair from one run: its figures come in a column of their own)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build/release}
runs=${2:-5}
wait_s=${WAIT_S:-10}
anim_s=${ANIM_S:-20}
other=${OTHER:-}
other_program=""
if [ -n "$other" ]; then
  other_program=$(cd "$other" && pwd)/paramoro
  [ -x "$other_program" ] || { echo "compare.sh: no $other_program" >&2; exit 1; }
fi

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
# CPU seconds of process $1 so far: the process's own CPU clock (clock_getcpuclockid's, the
# scheduler's nanosecond count over all its threads, those that have ended too: the audio thread
# ends when the device is let go), then the sum over the threads alive now (/proc/PID/task/*/
# schedstat, what this script first counted), for the table's note. The tick-based user and
# system times move in 10 ms steps, too coarse for a process that sleeps.
cpu_seconds() {
  python3 -c 'import sys, time; print(f"{time.clock_gettime(((~int(sys.argv[1])) << 3) | 2):.6f}")' "$1" 2>/dev/null
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f\n", s / 1e9 }'
}
# CPU use of process $1 over $2 seconds, in percent of one core; nothing if it did not last. With
# a third argument, the live threads' figure goes into that file too.
cpu_percent() {
  local a b
  a=$(cpu_seconds "$1")
  sleep "$2"
  b=$(cpu_seconds "$1")
  kill -0 "$1" 2>/dev/null || return 0
  [ -z "${3:-}" ] || awk -v a="${a#*$'\n'}" -v b="${b#*$'\n'}" -v s="$2" \
    'BEGIN { printf "%.3f\n", (b - a) * 100 / s }' >>"$work/$3"
  awk -v a="${a%%$'\n'*}" -v b="${b%%$'\n'*}" -v s="$2" 'BEGIN { printf "%.3f", (b - a) * 100 / s }'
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

# DOSBox's window doubled, as near the game's 1152 x 864 as its scalers come (without "forced"
# it leaves a 640-wide mode at 640 x 350).
printf '[render]\nscaler=normal2x forced\n' >"$work/dosbox.conf"
mkfifo "$work/audio.fifo"

# Starts the reader of the game's sound (bench/key_tone.py) on the FIFO the disk driver writes.
start_listener() {
  rm -f "$work/onsets"
  python3 "$here/key_tone.py" listen "$work/audio.fifo" 48000 >"$work/onsets" &
  listener=$!
  local i
  for ((i = 0; i < 500; i++)); do grep -q ready "$work/onsets" 2>/dev/null && break; sleep 0.01; done
}
# The answers to the match display (those of play_to_match), the last Enter sent by key_tone.py,
# whose time after its XSync goes to $work/keytime.
play_to_match_timed() {
  local reply
  for reply in y Ann y 3 Bob Tom Max Eve Zoe; do answer "$reply"; done
  xdotool type --delay 30 y
  sleep 0.3
  python3 "$here/key_tone.py" key Return >"$work/keytime"
  sleep 12
}
# Bytes a second written to file $1 over $2 seconds, in KB/s; also sleeps that long.
audio_rate() {
  local a b
  a=$(stat -c %s "$1" 2>/dev/null || echo 0)
  sleep "$2"
  b=$(stat -c %s "$1" 2>/dev/null || echo 0)
  awk -v a="$a" -v b="$b" -v s="$2" 'BEGIN { printf "%.1f", (b - a) / s / 1000 }'
}

# Paramoro, one round: the first question, then a whole game with the match display and its
# tune; figures kept under prefix $1 (p: the build measured, q: OTHER's), $2 the program.
paramoro_round() {
  xvfb_start
  rm -f "$work/trace.txt" "$work/keytime"
  start_listener
  start_timed 1 env PARAMORO_TRACE="$work/trace.txt" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$work/audio.fifo" "$2"
  record "$1_start" "$ms"
  rm -f "$work/peak"
  watch_peak "$game_pid" "$work/peak" &
  watcher=$!
  game_window || true
  sleep 2
  record "$1_wait" "$(cpu_percent "$game_pid" "$wait_s" "$1_wait_live")"
  play_to_match_timed
  record "$1_anim" "$(cpu_percent "$game_pid" "$anim_s" "$1_anim_live")"
  finish_game
  wait "$watcher" || true
  record "$1_rss" "$(cat "$work/peak" 2>/dev/null)"
  stop_program
  kill -TERM "$listener" 2>/dev/null || true
  wait "$listener" 2>/dev/null || true
  record "$1_present" "$(python3 - "$work/trace.txt" <<'PY'
import statistics, sys
try:
    costs = [int(l.split()[2]) / 1e6 for l in open(sys.argv[1]) if l.startswith("present ")]
    print(f"{statistics.median(costs[1:] or costs):.3f}")
except (OSError, statistics.StatisticsError):
    pass
PY
)"
  # Key to tone from the sound: the last answer's Enter (its time after XSync) to the first
  # non-zero sample after it in the stream the disk driver wrote, both on CLOCK_MONOTONIC (the
  # samples' times from their reads, see key_tone.py).
  record "$1_keytone" "$(python3 "$here/key_tone.py" measure "$work/onsets" "$(cat "$work/keytime" 2>/dev/null || echo 0)" \
    2>/dev/null)"
  # The same from the trace, as first done: the key's time to the Sound call, plus the fixed
  # latency each tone change sounds after (exact while no change comes too late).
  record "$1_keytone_trace" "$(awk '$1 == "key" { key = $2 } $1 == "speaker" && $3 != 0 && !tone { tone = $2; at = key }
    $1 == "audio-late" { late = $2; latency = $3 }
    END { if (tone && at && late == 0) printf "%.2f", (tone - at + latency) / 1e6 }' "$work/trace.txt" 2>/dev/null)"
  grep -m1 '^presenter' "$work/trace.txt" | awk '{ print $2 }' >"$work/$1_path" || true
  xvfb_stop

}

echo "== $runs runs a side; CPU over ${wait_s} s waiting and ${anim_s} s animating${other:+; $other_program too}"
for ((run = 1; run <= runs; run++)); do
  paramoro_round p "$program"
  [ -z "$other" ] || paramoro_round q "$other_program"

  # DOSBox: polling for a key, then a blocking read, then the paced animation, its audio at real
  # time (SDL 1.2's disk driver writes a block, then sleeps SDL_DISKAUDIODELAY ms: 23 for its 1024
  # samples of 44.1 kHz stereo); then the animation as first measured (default delay, 640 x 350).
  for prog in pollkey readkey animate animate_old; do
    xvfb_start
    rm -f "$work/dosbox.pcm"
    if [ "$prog" = animate_old ]; then
      setup=(SDL_DISKAUDIOFILE="$work/dosbox.pcm" dosbox -exit "$work/animate.com")
    else
      setup=(SDL_DISKAUDIODELAY=23 SDL_DISKAUDIOFILE="$work/dosbox.pcm" dosbox -conf "$work/dosbox.conf"
        -exit "$work/$prog.com")
    fi
    start_timed 5 env HOME="$work" SDL_VIDEO_CENTERED=1 SDL_AUDIODRIVER=disk "${setup[@]}"
    rm -f "$work/dpeak"
    watch_peak "$game_pid" "$work/dpeak" &
    watcher=$!
    sleep 2
    case "$prog" in
      animate*)
        record "d_$prog" "$(cpu_percent "$game_pid" "$anim_s")"
        record "d_${prog}_kbs" "$(audio_rate "$work/dosbox.pcm" 5)"
        ;;
      *) record "d_$prog" "$(cpu_percent "$game_pid" "$wait_s")" ;;
    esac
    [ "$prog" = pollkey ] && record d_start "$ms"
    [ "$prog" = pollkey ] && xdotool search --name DOSBox getwindowgeometry 2>/dev/null |
      awk '/Geometry/ { print $2; exit }' >"$work/d_geometry"
    stop_program
    wait "$watcher" || true
    [ "$prog" = animate_old ] || record "d_rss_$prog" "$(cat "$work/dpeak" 2>/dev/null)"
    xvfb_stop
  done
  record d_rss "$(sort -g "$work"/d_rss_* 2>/dev/null | tail -n1)"
  rm -f "$work"/d_rss_* "$work/dosbox.pcm"

  # The floors for a present: a minimal SDL2 program on the game's window-surface path, the
  # window sent alone, after a whole window's memcpy, after a nearest-neighbour scale.
  xvfb_start
  read -r _ update _ copy _ scale < <("$direct" 1152 864 120) || true
  record floor_update "$update"
  record floor_memcpy "$copy"
  record floor_scale "$scale"
  xvfb_stop
  echo "   run $run done"
done

frame=$("$build/bench/paramoro_bench" --benchmark_filter=PairingMatchFrame --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ { print $2 }')

python3 - "$work" "$frame" "$(cat "$work/p_path" 2>/dev/null)" "$(cat "$work/d_geometry" 2>/dev/null)" "$other" "$build" <<'PY'
import statistics, sys
work, frame, path, geometry, other, build = sys.argv[1:7]
path, geometry = path or "gl", geometry or "?"
def values(name):
    try:
        return [float(v) for v in open(f"{work}/{name}") if v.strip()]
    except FileNotFoundError:
        return []
def summary(name, digits=2):
    v = values(name)
    if not v:
        return "-"
    return f"{statistics.median(v):.{digits}f} ({min(v):.{digits}f}-{max(v):.{digits}f})"
def ratio(a, b):
    a, b = values(a), values(b)
    if not a or not b or statistics.median(b) == 0:
        return ""
    return f"{statistics.median(a) / statistics.median(b):.2f}"
sides = ["p", "q"] if other else ["p"]
runs = f"{len(values('p_start'))} Paramoro runs"
if other:
    runs += f" and {len(values('q_start'))} of {other}'s"
print(f"\n{runs}, {len(values('d_start'))} DOSBox runs; DOSBox's window {geometry}, its audio written "
      f"at {summary('d_animate_kbs', 1)} KB/s (first way: {summary('d_animate_old_kbs', 1)}; real "
      "time is 176.4)\n")
head = f"| Figure | {build} median (min-max) |" + (f" {other} |" if other else "")
head += " DOSBox or floor median (min-max) | Ratio |" + (" Ratio, other |" if other else "")
print(head)
print("|---" * (head.count("|") - 1) + "|")
rows = [
    ("CPU waiting at a question, % of a core", "wait", "d_pollkey", 3, "polling INT 16h AH=01"),
    ("", "wait", "d_readkey", 3, "blocking INT 16h AH=00"),
    ("CPU in the match display with the tune, %", "anim", "d_animate", 3,
     "redraw every 9 ticks, tone each tick, HLT; audio at real time, 2x window"),
    ("", "anim", "d_animate_old", 3, "as first measured: audio slow, 640 x 350"),
    ("Exec to the first picture, ms", "start", "d_start", 1, "first mode 10h picture"),
    ("Peak RSS over a whole game, MiB", "rss", "d_rss", 1, "largest of its three programs"),
    ("CPU waiting, live threads only (the first way), %", "wait_live", "", 3, ""),
    ("CPU in the match display, live threads only (the first way), %", "anim_live", "", 3, ""),
    ("Key to tone, measured from the sound, ms", "keytone", "", 2, ""),
    ("Key to tone, trace plus the fixed latency (the first way), ms", "keytone_trace", "", 2, ""),
    (f"One present at 1152x864, ms ({path})", "present", "floor_update", 3, "floor, update alone"),
    ("", "present", "floor_memcpy", 3, "floor, memcpy + update"),
    ("", "present", "floor_scale", 3, "floor, nearest-neighbour scale + update"),
]
for title, key, ref, digits, note in rows:
    line = f"| {title} |" + "".join(f" {summary(f'{side}_{key}', digits)} |" for side in sides)
    line += f" {summary(ref, digits) + f' ({note})' if ref else ''} |"
    line += "".join(f" {ratio(f'{side}_{key}', ref) if ref else ''} |" for side in sides)
    print(line)
print(f"| One match frame drawn in memory, us | {frame} (median of 9) |" + " |" * (head.count("|") - 3))
PY
