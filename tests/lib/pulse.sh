# shellcheck shell=bash
# A PulseAudio server of the test's own, sourced by the script tests that play through one: its
# runtime folder and socket in $work/pulse, a null sink at 48 kHz whose monitor can be recorded,
# and every client of the test pointed at it alone. No system or session sound service is used.
# Stops unless the server and its tools are there.
#
#   pulse_start          start the server (again after pulse_kill: the same socket, a fresh
#                        server) and wait until it answers; sets pulse_pid
#   pulse_kill           kill the server at once, as a crash would (also a stopped one)
#   pulse_record FILE    record the null sink's monitor (mono 32-bit float) into FILE, once the
#                        server answers; sets record_pid
#   pulse_streams        how many playback streams the server has (the game's, when it holds the
#                        device)
#   pulse_stop           end the recorder and the server (also on exit)

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
pulse_pid=""
record_pid=""
at_exit pulse_stop
need pulseaudio parec pactl
pulse_sink=paramoro_null
pulse_rate=48000

pulse_start() {
  local run=${work:?}/pulse
  mkdir -p "$run" && chmod 700 "$run"
  printf 'autospawn = no\n' >"$run/client.conf"
  export XDG_RUNTIME_DIR=$run PULSE_CLIENTCONFIG=$run/client.conf PULSE_SERVER=unix:$run/native
  unset PULSE_LATENCY_MSEC
  rm -f "$run/native"
  HOME=$run pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --log-target="file:$work/pulse.log" \
    -L "module-null-sink sink_name=$pulse_sink rate=$pulse_rate" \
    -L "module-native-protocol-unix socket=$run/native auth-anonymous=1" &
  pulse_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    timeout 5 pactl info 2>/dev/null | grep -q "^Default Sink: $pulse_sink\$" && return 0
    sleep 0.1
  done
  echo "FAIL: PulseAudio did not start: $(tail -n 5 "$work/pulse.log")"
  return 1
}

pulse_kill() {
  reap "$pulse_pid"
  pulse_pid=""
}

pulse_record() {
  parec --device="$pulse_sink.monitor" --format=float32le --rate="$pulse_rate" --channels=1 \
    --latency-msec=30 >"$1" 2>>"$work/parec.log" &
  record_pid=$!
}

pulse_streams() {
  timeout 5 pactl list short sink-inputs 2>/dev/null | grep -c .
}

pulse_stop() {
  reap "$record_pid" TERM
  record_pid=""
  pulse_kill
}
