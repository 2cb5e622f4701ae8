#!/usr/bin/env bash
# The libraries the game opens only when they are needed: the program names none of libcups, cairo
# and FFmpeg, a plain run maps none of them (nor GnuTLS and pixman, which they bring), and a
# print queue or a picture file chosen as the printer maps its own library at once, no other.
# Usage: libraries_xvfb.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/game.sh
source "$1/tests/lib/game.sh"
game_folder "$@"

needed=$(readelf -d "$program" | awk '/NEEDED/ { print $NF }')
for lib in libcups libcairo libavformat libavcodec libavutil; do
  if grep -q "\[$lib\.so" <<<"$needed"; then fail "the program names $lib among its libraries"; fi
done

# mapped PATTERN: whether the game's process maps a library whose path matches.
mapped() { grep -Eq "/($1)[^/]*\.so" "/proc/$game_pid/maps"; }

xvfb_start || exit 1
game_start SDL_AUDIODRIVER=dummy || exit 1
for lib in libcups libgnutls libcairo libpixman libavformat libavcodec; do
  if mapped "$lib"; then fail "a plain run maps $lib"; fi
done
game_stop

# The queue's server is never asked while the game waits at its first question.
xvfb_start || exit 1
game_start SDL_AUDIODRIVER=dummy PARAMORO_PRINTER=lp:Office_Epson CUPS_SERVER="$work/no-server" ||
  exit 1
mapped libcups || fail "a run printing to a queue does not map libcups"
for lib in libcairo libavformat libavcodec; do
  if mapped "$lib"; then fail "a run printing to a queue maps $lib"; fi
done
game_stop

xvfb_start || exit 1
game_start SDL_AUDIODRIVER=dummy PARAMORO_PRINTER="$work/paper.pdf" || exit 1
mapped libcairo || fail "a run printing to a PDF does not map libcairo"
for lib in libcups libavformat; do
  if mapped "$lib"; then fail "a run printing to a PDF maps $lib"; fi
done
game_stop

finish libraries_xvfb
