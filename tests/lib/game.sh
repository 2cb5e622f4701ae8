# shellcheck shell=bash
# The real program on a private virtual display, played with typed keys; sourced by the script
# tests and the measurement scripts, with checks.sh, which it brings. Needs $program (the game)
# and $work (the scratch folder); stops unless Xvfb and xdotool are there; the game and Xvfb end
# with the test.
#
#   game_folder SRC BUILD the test's folders (test_dirs), then the scratch folder ($work) holding
#                         Paramoro.doc, as the current folder; leak checks off; stops unless the
#                         game was built
#   xvfb_start            start Xvfb on a free display and export DISPLAY
#   xvfb_stop             end it
#   game_start [VAR=...]  start the game with those variables, wait for its window; sets game_pid
#   game_window           wait for the game's window (20 s at most) and give it the keyboard
#   answer TEXT           type an answer and Enter
#   play_to_match         the answers to the match display and its tune (a girl, Ann, friends,
#                         three boys, two girlfriends, LOVE), then the shuffle's time
#   wait_exit PID SECS    wait for the process to end; its exit code (or "timeout") in $status
#   game_stop             end the game and Xvfb (also on exit)

# Once, as printer.sh and screen.sh bring it too.
[ -z "${game_sourced:-}" ] || return 0
game_sourced=1
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
need Xvfb xdotool
xvfb_pid=""
game_pid=""
at_exit game_stop

game_folder() {
  test_dirs "$@"
  need_built "${program:?}"
  scratch
  cp "${src:?}/Paramoro.doc" "${work:?}/"
  cd "$work" || exit 1
  # The X, D-Bus and GL libraries keep some memory to the end of the process; leaks of our own
  # code are the unit tests' business.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

xvfb_start() {
  # A number left by the last server must not be taken for the new one's.
  rm -f "$work/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for ((i = 0; i < 50; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; return 1; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

xvfb_stop() {
  reap "$xvfb_pid"
  xvfb_pid=""
}

game_start() {
  env "$@" "$program" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  game_window
}

game_window() {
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

play_to_match() {
  local reply
  for reply in y Ann y 3 Bob Tom Max Eve Zoe y; do answer "$reply"; done
  sleep 12  # the shuffle effect, then the match display and its tune begin
}

# shellcheck disable=SC2034 # status: the result, read by the scripts that source this
wait_exit() {
  local pid=$1 limit=$(($2 * 10)) i
  for ((i = 0; i < limit; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Each step is safe under `set -e`, which a caller may have on.
  if kill -0 "$pid" 2>/dev/null; then
    reap "$pid"
    status=timeout
  else
    status=0
    wait "$pid" || status=$?
  fi
}

game_stop() {
  reap "$game_pid"
  game_pid=""
  xvfb_stop
}
