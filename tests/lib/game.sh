# The real program on a private virtual display, played with typed keys; sourced by the script
# tests. Needs $program (the game) and $work (a scratch folder holding Paramoro.doc, the current
# folder).
#
#   need_x_tools          check for Xvfb, xdotool and ImageMagick; its convert in $magick
#   xvfb_start            start Xvfb on a free display and export DISPLAY
#   game_start [VAR=...]  start the game with those variables, wait for its window; sets game_pid
#   answer TEXT           type an answer and Enter
#   wait_exit PID SECS    wait for the process to end; its exit code (or "timeout") in $status
#   game_stop             end the game and Xvfb (also from an EXIT trap)

xvfb_pid=""
game_pid=""

need_x_tools() {
  local tool candidate
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./setup installs it)"; return 1; }
  done
  # ImageMagick's own convert: another program of that name may stand earlier on the PATH.
  magick=""
  for candidate in /usr/bin/convert /usr/bin/convert-im6.q16 /usr/bin/magick; do
    [ -x "$candidate" ] && { magick=$candidate; return 0; }
  done
  echo "FAIL: ImageMagick is missing (./setup installs it)"
  return 1
}

xvfb_start() {
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for ((i = 0; i < 50; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

game_start() {
  env "$@" "$program" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^Paramoro$' | head -n1)
  [ -n "$window" ] || { echo "FAIL: no window appeared: $(cat "$work/game.err")"; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null
  return 0
}

answer() {
  xdotool type --delay 30 "$1"
  xdotool key Return
  sleep 0.3
}

wait_exit() {
  local pid=$1 limit=$(($2 * 10)) i
  for ((i = 0; i < limit; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Each step is safe under `set -e`, which a caller may have on.
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    status=timeout
  else
    status=0
    wait "$pid" || status=$?
  fi
}

game_stop() {
  local pid
  # From an EXIT trap, and perhaps under `set -e`: a killed process's status must neither stop
  # the clean-up nor become the script's.
  for pid in $game_pid $xvfb_pid; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  game_pid=""
  xvfb_pid=""
  return 0
}
