#!/usr/bin/env bash
# The real program and a printer on a FIFO that stops taking bytes: given up after 30 s with one
# line saying how much reached it, the window answering throughout; and a slow printout that a
# signal or the window's close button ends at once.
# Usage: printer_stuck.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1
fifo=$work/lp.fifo

# ---- A printer that takes 1000 bytes and then nothing: what reached it is those and the bytes
# still in the pipe. The game waits 30 s for it, then goes on to its thank-you screen.
fifo_reader "$fifo" "$work/printed" 0 1000 || exit 1
game_start PARAMORO_PRINTER="$fifo" || exit 1
play_and_print
wait_size "$work/printed" 1000 60 || fail "the printer got $(file_size "$work/printed") bytes, not 1000"
stalled=$(date +%s)
shot="$work/paramoro-0001.png"
shot_taken "$shot" 20 || fail "the window did not answer Print Screen while the printer took nothing"
lead="paramoro: cannot print to $fifo: it took nothing for 30 s; "
for ((i = 0; i < 600; i++)); do
  grep -qF "$lead" "$work/game.err" && break
  sleep 0.1
done
given_up=$(date +%s)
line="$lead$((1000 + $(waiting_bytes "$work/printed"))) bytes of this printout reached it, the rest is lost"
grep -qxF "$line" "$work/game.err" || fail "no line \"$line\": $(cat "$work/game.err")"
[ $((given_up - stalled)) -ge 25 ] || fail "the printer was given up after $((given_up - stalled)) s, not 30"
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 1 ] || fail "after giving the printer up the game ended with $status, not 1"
said=$(grep -vxF -e "$line" -e "paramoro: saved the picture as $shot" "$work/game.err")
[ -z "$said" ] || fail "standard error also holds: $said"
printer_stop

# ---- A slow printout ended by SIGTERM, then by the close button: the run ends at once, with
# nothing said of the printer.
for ending in signal close; do
  rm -f "$work"/paramoro-*.png
  fifo_reader "$fifo" "$work/printed" 200 || exit 1
  game_start PARAMORO_PRINTER="$fifo" || exit 1
  play_and_print
  wait_size "$work/printed" 200 60 || fail "$ending: nothing reached the printer"
  end_run "$ending"
  [ "$status" = 255 ] || fail "$ending during the printout: the game ended with $status, not 255"
  [ ! -s "$work/game.err" ] || fail "$ending during the printout: standard error holds: $(cat "$work/game.err")"
  printer_stop
done

finish printer_stuck
