#!/usr/bin/env bash
# The tune measured through a sound server: what bench/pulse_measure.sh runs, and the pulse_audio
# test with CHECK=1. Plays the real program through a private sound server (PulseAudio, or
# PipeWire's PulseAudio service with SERVER=pipewire) into a null sink, records the sink's
# monitor, and reports the server's underruns of the game's stream, dropouts inside notes, note
# onsets against the tick schedule and the tune table, the 10 ms gaps, and the delay from a tone
# change to its sound.
# Usage: pulse_measure.sh [build dir] [seconds of music]   (defaults: build/release, 60)
# CHECK=1 makes the exit code fail on an underrun, a dropout, a note start or gap more than 1 ms
# off the change sent, or a tune not heard; KEEP=1 keeps the work folder. BURST=MIN-MAX runs the
# game on one core (CORE, the last by default) with bursts of MIN to MAX ms of CPU there, one every
# 250 ms, at a real-time priority when the system allows it (not with NORT=1), SDL's audio thread
# on the other cores: the tick comes late as on a busy machine. Nothing outside the work folder is
# used: no system or session sound service. PROGRAM plays another build of the game (an older
# one, say) with this build's files and analysis; the report also gives what the game and the
# server cost while the tune played, and each of the game's threads.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
seconds=${2:-60}
server=${SERVER:-pulseaudio}
program=${PROGRAM:-$build/paramoro}
# The timer's rate and the tune table, for the analysis: from the C++ that owns them.
export PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference
# shellcheck source=game.sh
source "$here/game.sh"
need_built "$program"
tools=(Xvfb xdotool python3 parec pactl)
case "$server" in
  pulseaudio) tools+=(pulseaudio) ;;
  pipewire) tools+=(pipewire wireplumber dbus-daemon) ;;
  *) echo "SERVER is pulseaudio or pipewire, not $server"; exit 1 ;;
esac
need "${tools[@]}"

if [ -n "${BURST:-}" ]; then
  # The bursts' core is the game's alone: the server, the display and the recorder start from
  # here, on the other cores.
  core=${CORE:-$(($(nproc) - 1))}
  others=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0) - {$core})))")
  taskset -p -c "$others" $$ >/dev/null
fi

game_folder "$src" "$build"
program=${PROGRAM:-$build/paramoro}  # test_dirs named this build's
run=$work/run  # the server's runtime folder, socket and state: nothing shared with the system
mkdir -m 700 "$run"
pids=()
# shellcheck disable=SC2317 # run on exit, through at_exit
stop_pids() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
at_exit stop_pids
trap 'exit 130' INT TERM

# Every client of this run talks to the private server only, and never starts one of its own.
printf 'autospawn = no\n' >"$run/client.conf"
export XDG_RUNTIME_DIR=$run HOME=$run PULSE_CLIENTCONFIG=$run/client.conf
export PULSE_SERVER=unix:$run/native
unset DBUS_SESSION_BUS_ADDRESS PULSE_LATENCY_MSEC
sink=paramoro_null

if [ "$server" = pulseaudio ]; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --log-level=debug --log-time \
    --log-target="file:$work/server.log" \
    -L "module-null-sink sink_name=$sink rate=48000" \
    -L "module-native-protocol-unix socket=$run/native auth-anonymous=1" &
  pids+=($!)
else
  # PipeWire with its PulseAudio service on the private socket, a null sink driven by the system
  # clock, and WirePlumber to link the streams; WirePlumber wants a D-Bus of its own.
  cat >"$run/pipewire.conf" <<EOF
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-access }
  { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:$run/native" ] } }
]
context.objects = [
  { factory = metadata args = { metadata.name = default } }
  { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver
      node.group = pipewire.dummy priority.driver = 20000 } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "$sink"
      media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000 object.linger = true } }
]
EOF
  dbus-daemon --session --nofork --address="unix:path=$run/bus" >"$work/dbus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus PIPEWIRE_RUNTIME_DIR=$run
  for ((i = 0; i < 50; i++)); do [ -S "$run/bus" ] && break; sleep 0.1; done
  PIPEWIRE_DEBUG=3 pipewire -c "$run/pipewire.conf" >"$work/server.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 50; i++)); do [ -S "$run/pipewire-0" ] && break; sleep 0.1; done
  wireplumber >"$work/wireplumber.log" 2>&1 &
  pids+=($!)
fi
# Up once the sink is there and the default (WirePlumber may take a moment to choose it).
ready() { pactl info 2>/dev/null | grep -q "^Default Sink: $sink\$"; }
for ((i = 0; i < 100; i++)); do ready && break; sleep 0.1; done
ready || { echo "the $server server did not start:"; tail -n 20 "$work/server.log"; exit 1; }

xvfb_start || exit 1

# The monitor as 48 kHz float, each block stamped with the monotonic clock on arrival.
python3 "$here/pulse_analyze.py" record "$sink.monitor" "$work/capture.raw" "$work/stamps.txt" &
pids+=($!)
for ((i = 0; i < 50; i++)); do [ -s "$work/stamps.txt" ] && break; sleep 0.1; done
[ -s "$work/stamps.txt" ] || { echo "the monitor could not be recorded"; exit 1; }

pin=()
[ -n "${BURST:-}" ] && pin=(taskset -c "$core")
PARAMORO_TRACE=$work/trace.txt SDL_AUDIODRIVER=pulseaudio \
  "${pin[@]}" "$program" >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
pids+=("$game_pid")
if [ -n "${BURST:-}" ]; then
  # SDL's audio thread gets the other cores, as a sound thread of raised priority would get the
  # processor: the bursts hold up the game and its tick, not the device.
  rt=()
  [ -z "${NORT:-}" ] && chrt -f 10 true 2>/dev/null && rt=(chrt -f 10)
  "${pin[@]}" "${rt[@]}" python3 - "${BURST%-*}" "${BURST#*-}" "$game_pid" "$core" <<'PY' &
import glob, os, random, sys, time
low, high = float(sys.argv[1]) / 1e3, float(sys.argv[2]) / 1e3
game, core = sys.argv[3], int(sys.argv[4])
others = set(range(os.cpu_count())) - {core}
next_burst = time.monotonic()
while True:
    for comm in glob.glob(f"/proc/{game}/task/*/comm"):
        try:
            if open(comm).read().startswith("SDLAudio"):
                os.sched_setaffinity(int(comm.split("/")[4]), others)
        except OSError:
            pass
    end = time.monotonic() + random.uniform(low, high)
    while time.monotonic() < end:
        pass
    next_burst += 0.25
    time.sleep(max(0.0, next_burst - time.monotonic()))
PY
  pids+=($!)
  echo "bursts of $BURST ms every 250 ms on core $core${rt:+ at real-time priority}"
fi
game_window || exit 1
sleep 1

play_to_match

# The game's CPU (its own clock, ended threads included) and its threads' wakes while the tune
# plays: what the sound path costs the player's machine.
cpu_seconds() {
  python3 -c 'import sys, time; print(f"{time.clock_gettime(((~int(sys.argv[1])) << 3) | 2):.6f}")' "$1"
}
wakes() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }'
}
server_pid=${pids[0]}
[ "$server" = pulseaudio ] || server_pid=${pids[1]}
# Each thread's CPU seconds and wakes: "tid name seconds wakes" lines.
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(awk '{ print $1 / 1e9 }' "$t/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
  done 2>/dev/null
}
threads "$game_pid" >"$work/threads.a"
cpu_a=$(cpu_seconds "$game_pid")
server_a=$(cpu_seconds "$server_pid")
wakes_a=$(wakes "$game_pid")
measured_from=$SECONDS
# What the server says of the game's stream and the sink while the tune plays, every 2 s.
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
  { pactl list sink-inputs; pactl list sinks; } >>"$work/latency.txt" 2>&1
  sleep 2
done
threads "$game_pid" >"$work/threads.b"
cpu_b=$(cpu_seconds "$game_pid")
server_b=$(cpu_seconds "$server_pid")
wakes_b=$(wakes "$game_pid")
measured=$((SECONDS - measured_from))
# The server's log up to here: what follows is the stream's end, not the tune.
log_lines=$(wc -l <"$work/server.log")
stopped=$(python3 -c 'import time; print(time.monotonic_ns())')
kill -TERM "$game_pid"
wait "$game_pid" || true
sleep 0.3

# The recorder first, then the display and the server.
for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
  kill "${pids[i]}" 2>/dev/null || true
  wait "${pids[i]}" 2>/dev/null || true
done
pids=()

status=0
python3 "$here/pulse_analyze.py" report --trace "$work/trace.txt" --capture "$work/capture.raw" \
  --stamps "$work/stamps.txt" --server-log "$work/server.log" --log-lines "$log_lines" \
  --until "$stopped" \
  --server-info "$work/latency.txt" --server "$server" \
  ${CHECK:+--check} || status=$?
awk -v a="$cpu_a" -v b="$cpu_b" -v wa="$wakes_a" -v wb="$wakes_b" -v s="$measured" \
  -v sa="$server_a" -v sb="$server_b" -v server="$server" \
  'BEGIN { printf "   while the tune played (%d s): the game %.3f %% of a core, its threads woken %.1f times a second; the %s server %.3f %%\n", s, (b - a) * 100 / s, (wb - wa) / s, server, (sb - sa) * 100 / s }'
awk -v s="$measured" 'NR == FNR { c[$1] = $3; w[$1] = $4; next }
  $1 in c { printf "     thread %s: %.3f %%, %.1f wakes a second\n", $2, ($3 - c[$1]) * 100 / s, ($4 - w[$1]) / s }' \
  "$work/threads.a" "$work/threads.b"
exit "$status"
