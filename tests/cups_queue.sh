#!/usr/bin/env bash
# Printing to a real CUPS server started here, on a loopback port with its own folders, and to
# misbehaving servers of our own (tests/cups/hostile_ipp.py): the queue tests of
# paramoro_cups_tests against them, then the real program printing to the real queue (also
# encrypted), to a server that takes the connection and never answers, and to a server whose name
# a silent name server never gives, with and without a SIGTERM while it waits.
# Usage: cups_queue.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/cups.sh
source "$1/tests/lib/cups.sh"
# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
helpers=()
# shellcheck disable=SC2317 # run on exit, through at_exit
stop_helpers() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
at_exit stop_helpers

if ! cups_start "$work/cups"; then
  echo "FAIL: the private CUPS server did not start"
  tail -n 20 "$work/cups/log/error_log" 2>/dev/null
  exit 1
fi
lpadmin -h "$CUPS_SERVER" -d "$cups_queue" || exit 1

# helper NAME ARGS...: hostile_ipp.py with those arguments, its log in $work/NAME.log; waits for
# its first line (a server's port).
helper() {
  local name=$1 i
  shift
  python3 -u "$src/tests/cups/hostile_ipp.py" "$@" >"$work/$name.log" 2>&1 &
  helpers+=($!)
  for ((i = 0; i < 50; i++)); do [ -s "$work/$name.log" ] && return 0; sleep 0.1; done
  echo "FAIL: hostile_ipp.py $* did not start: $(cat "$work/$name.log")"
  exit 1
}
helper hostile
helper relay --relay "$CUPS_SERVER" 3
PARAMORO_TEST_QUEUE=$cups_queue PARAMORO_TEST_JOBS=$cups_jobs \
  PARAMORO_TEST_HOSTILE=127.0.0.1:$(head -n1 "$work/hostile.log") \
  PARAMORO_TEST_HOSTILE_LOG=$work/hostile.log \
  PARAMORO_TEST_RELAY=127.0.0.1:$(head -n1 "$work/relay.log") \
  PARAMORO_TEST_RELAY_LOG=$work/relay.log \
  "$build/tests/paramoro_cups_tests" || fail "the queue tests failed"

# A server that accepts connections and never answers; it stops by itself after five idle minutes.
python3 -u -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
s.settimeout(300)
print(s.getsockname()[1])
held = []
try:
    while True:
        held.append(s.accept()[0])
        print("accepted")
except TimeoutError:
    pass
' >"$work/silent.log" &
helpers+=($!)
for ((i = 0; i < 50; i++)); do [ -s "$work/silent.log" ] && break; sleep 0.1; done
silent=127.0.0.1:$(head -n1 "$work/silent.log")

xvfb_start || exit 1
job_files() { count_files "$cups_jobs" 'job-*'; }

# print_to_queue WHAT [VAR=...]: the real program prints one picture to the real queue, as one
# job of the whole dump.
print_to_queue() {
  local what=$1 jobs_before count_before newest size i
  shift
  jobs_before=$(job_files)
  count_before=$(cups_job_count)
  game_start PARAMORO_PRINTER="lp:$cups_queue" "$@" || exit 1
  play_and_print
  wait_exit "$game_pid" 60
  game_pid=""
  [ "$status" = 1 ] || fail "$what: the game ended with $status, not 1: $(cat "$work/game.err")"
  [ ! -s "$work/game.err" ] || fail "$what: the game said: $(cat "$work/game.err")"
  [ "$(cups_job_count)" = $((count_before + 1)) ] ||
    fail "$what: the server lists $(cups_job_count) jobs, not $((count_before + 1))"
  for ((i = 0; i < 100; i++)); do [ "$(job_files)" -gt "$jobs_before" ] && break; sleep 0.1; done
  newest=$(newest_file "$cups_jobs" 'job-*')
  size=$(stat -c %s "$newest" 2>/dev/null || echo none)
  [ "$size" = 28804 ] || fail "$what: the printed job holds $size bytes, not 28804"
}

# term_ends_at_once WHILE SAID: a SIGTERM to the game ends the run at once, with 255; WHILE names
# the wait in the failures, SAID in the line giving the time it took.
term_ends_at_once() {
  local sent ended took
  sent=$(date +%s%N)
  kill -TERM "$game_pid"
  wait_exit "$game_pid" 10
  ended=$(date +%s%N)
  game_pid=""
  [ "$status" = 255 ] || fail "SIGTERM while $1 gave $status, not 255"
  took=$(((ended - sent) / 1000000))
  echo "SIGTERM while $2: ended after $took ms"
  [ "$took" -lt 2000 ] || fail "SIGTERM while $1 took $took ms to end the run"
}

# ---- The real program prints one picture as one job of the whole dump, also when the client's
# configuration requires encryption (the server then logs each encrypted connection).
print_to_queue "printing to the queue"
encrypted=$(grep -c 'Connection now encrypted' "$cups_log")
print_to_queue "printing encrypted" CUPS_ENCRYPTION=Required HOME="$work"
[ "$(grep -c 'Connection now encrypted' "$cups_log")" -gt "$encrypted" ] ||
  fail "printing encrypted: the server saw no encrypted connection"

# ---- A server that never answers: one line, then the thank-you screen; the wait is bounded.
game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$silent" || exit 1
play_and_print
wait_exit "$game_pid" 60
game_pid=""
[ "$status" = 1 ] || fail "with a silent server the game ended with $status, not 1"
said=$(cat "$work/game.err")
[ "$(wc -l <"$work/game.err")" = 1 ] || fail "with a silent server standard error holds: $said"
case "$said" in
  *"queue anything on $silent: no answer within 5 s; the printer is not selected"*) ;;
  *) fail "with a silent server the game said: $said" ;;
esac

# ---- A SIGTERM while the game waits for that server ends the run at once, leaving no child.
accepted=$(grep -c accepted "$work/silent.log")
game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$silent" || exit 1
play_and_print
for ((i = 0; i < 300; i++)); do
  [ "$(grep -c accepted "$work/silent.log")" -gt "$accepted" ] && break
  sleep 0.1
done
sleep 0.5
children=$(pgrep -P "$game_pid" | wc -l)
[ "$children" = 0 ] || fail "the game has $children child processes"
term_ends_at_once printing "waiting for the print server"

# ---- A server whose name is never given, by a name server that takes questions and answers none:
# the wait keeps its bound, and a SIGTERM during it ends the run at once. The game runs in a mount
# namespace of its own, where /etc/resolv.conf names that name server.
if unshare -m true 2>/dev/null; then
  helper names --silent-name-server
  name_server=$(head -n1 "$work/names.log")
  [[ $name_server =~ ^127\.53\. ]] ||
    { echo "FAIL: no name server: $(cat "$work/names.log")"; exit 1; }
  echo "nameserver $name_server" >"$work/resolv.conf"
  cat >"$work/private-resolver" <<'SCRIPT'
#!/bin/sh
# $GAME with $RESOLV_CONF over /etc/resolv.conf, in a mount namespace of its own.
exec unshare -m sh -c 'mount --bind "$RESOLV_CONF" /etc/resolv.conf && exec "$GAME" "$@"' sh "$@"
SCRIPT
  chmod +x "$work/private-resolver"
  real_program=$program
  program=$work/private-resolver
  export GAME=$real_program RESOLV_CONF=$work/resolv.conf
  # The lookup is left to finish alone when the game gives up on it, and ThreadSanitizer would
  # wait a second at exit for such a thread.
  saved_tsan=${TSAN_OPTIONS-}
  export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }atexit_sleep_ms=0"
  unnamed=printer.paramoro.test
  queries() { grep -c 'name query' "$work/names.log"; }
  # wait_for_query COUNT: until the name server has had more than COUNT questions.
  wait_for_query() {
    local i
    for ((i = 0; i < 300; i++)); do [ "$(queries)" -gt "$1" ] && return 0; sleep 0.1; done
    return 1
  }

  asked=$(queries)
  game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$unnamed" || exit 1
  play_and_print
  wait_for_query "$asked" || fail "the game asked no name server"
  asked_at=$(date +%s%N)
  for ((i = 0; i < 300; i++)); do [ -s "$work/game.err" ] && break; sleep 0.05; done
  said_at=$(date +%s%N)
  wait_exit "$game_pid" 60
  game_pid=""
  echo "a silent name server: the game gave up" \
    "$(((said_at - asked_at) / 1000000)) ms after its question"
  [ "$status" = 1 ] || fail "with a silent name server the game ended with $status, not 1"
  said=$(cat "$work/game.err")
  [ "$said" = "paramoro: cannot print to queue anything on $unnamed:631: cannot find the server\
 within 5 s; the printer is not selected" ] || fail "with a silent name server the game said: $said"

  asked=$(queries)
  game_start PARAMORO_PRINTER=lp:anything CUPS_SERVER="$unnamed" || exit 1
  play_and_print
  wait_for_query "$asked" || fail "the game asked no name server"
  term_ends_at_once "looking the server up" "looking the print server up"
  program=$real_program
  unset GAME RESOLV_CONF
  TSAN_OPTIONS=$saved_tsan
else
  echo "SKIP: no mount namespace here, so the silent name server is not tried"
fi

finish cups_queue
