#!/usr/bin/env bash
# The real program printing to a FIFO read at 500 bytes a second, a printer slow enough that the
# printout lasts twice the 30 s a printer may take nothing (a bound on the whole printout would
# cut it): every byte arrives, in order, and they are the picture on the screen; the window
# answers its keys all the while. About a minute.
# Usage: printer_slow.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1

rate=500
fifo_reader "$work/lp.fifo" "$work/printed" "$rate" || exit 1
game_start PARAMORO_PRINTER="$work/lp.fifo" || exit 1
play_and_print
wait_size "$work/printed" 1 60 || fail "nothing reached the printer"

# While the game waits for the printer, Print Screen saves the page being printed.
shot="$work/paramoro-0001.png"
shot_taken "$shot" 20 || fail "the window did not answer Print Screen during the printout"
printed=$(file_size "$work/printed")
[ "$printed" -lt "$dump_size" ] || fail "the printout was over before the screenshot"

# The whole dump at that rate, with as long again for a loaded machine.
wait_size "$work/printed" "$dump_size" $((dump_size * 2 / rate)) ||
  fail "the printer got $(file_size "$work/printed") of the $dump_size bytes"
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 1 ] || fail "after the printout the game ended with $status, not 1"
said=$(grep -v "^paramoro: saved the picture as $work/paramoro-0001.png\$" "$work/game.err")
[ -z "$said" ] || fail "standard error holds: $said"

if [ -s "$shot" ]; then
  expected_dump "$shot" >"$work/expected"
  cmp -s "$work/expected" "$work/printed" ||
    fail "the bytes printed are not the dump of the picture shown: $(cmp "$work/expected" "$work/printed" 2>&1)"
fi

finish printer_slow
