#!/usr/bin/env bash
# The real program printing where a file is expected and something else is found: a FIFO named as
# a picture or as a capture file, a disk that is full, a device that fails every write. Each says
# so in one line and the game goes on; no open waits for a reader, no write outlasts a signal, and
# no half-written file is left posing as a printout.
# Usage: printer_files.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1

lost="paramoro: the printed page is lost: cannot write"
# Where the printer port leads | what is there when the game prints | the one line it says.
cases=(
  "$work/p.png|fifo|$lost $work/p.png: nothing reads from it"
  "$work/capture.prn|fifo-later|paramoro: cannot print to $work/capture.prn: nothing reads from it"
  "$work/p.png|full|$lost $work/p.png: File too large"
  "$work/p.pdf|full|$lost $work/p.pdf: File too large"
  "/dev/full|device|paramoro: cannot print to /dev/full: No space left on device; 0 bytes of this printout reached it, the rest is lost"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r target there line <<<"$entry"
  name="$(basename "$target") ($there)"
  [ "$there" = fifo ] && mkfifo "$target"
  if [ "$there" = full ]; then
    # A full disk: past 16 KiB every write of the game's fails (EFBIG, the signal ignored).
    trap '' XFSZ
    room=$(ulimit -S -f)
    ulimit -S -f 16
  fi
  game_start PARAMORO_PRINTER="$target" || exit 1
  if [ "$there" = full ]; then
    ulimit -S -f "$room"
    trap - XFSZ
  fi
  # The capture file's name was free when the game started; a FIFO takes it before the printout.
  [ "$there" = fifo-later ] && mkfifo "$target"
  play_and_print
  wait_exit "$game_pid" 30
  game_pid=""
  [ "$status" = 1 ] || fail "$name: the game ended with $status, not 1"
  [ "$(cat "$work/game.err")" = "$line" ] || fail "$name: standard error holds: $(cat "$work/game.err")"
  case $there in
    fifo*) [ -p "$target" ] || fail "$name: the FIFO is gone" ;;
    full) [ ! -e "$target" ] || fail "$name: a file of $(file_size "$target") bytes is left" ;;
  esac
  [ -p "$target" ] && rm -f "$target"
done

# ---- A PDF FIFO whose reader takes nothing: the game waits for it, and SIGTERM ends the run at
# once.
fifo_reader "$work/p.pdf" "$work/read" 0 0 || exit 1
game_start PARAMORO_PRINTER="$work/p.pdf" || exit 1
play_and_print
for ((i = 0; i < 300; i++)); do
  [ "$(waiting_bytes "$work/read")" -gt 0 ] && break
  sleep 0.1
done
[ "$(waiting_bytes "$work/read")" -gt 0 ] || fail "stuck PDF: nothing of the picture reached the FIFO"
kill -TERM "$game_pid"
wait_exit "$game_pid" 3
game_pid=""
[ "$status" = 255 ] || fail "stuck PDF: after SIGTERM the game ended with $status, not 255"

finish printer_files
