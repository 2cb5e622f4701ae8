#!/usr/bin/env bash
# What the real program reads as it starts cannot hold it: $XDG_CONFIG_HOME/user-dirs.dirs as a
# FIFO with no writer, or as a link to /dev/zero, gives the window at once in bounded memory; a
# companion document of 20 GB (sparse), which must be read whole for its sum, gives way at once
# to SIGTERM or the close button in the middle of its reading.
# Usage: start_files.sh <source dir> <build dir>
# shellcheck disable=SC2119 # game_start's arguments are the game's variables, not the script's
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
need truncate
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1

# Peak memory of a running process, in MB.
peak_mb() {
  awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0
}
# Bytes a process has read so far.
bytes_read() {
  awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0
}

# ---- user-dirs.dirs that no reader can finish: the window comes within 10 s and the game stays
# small (a sanitizer's shadow memory counts too: the bound leaves room for it). A game that reads
# without end is stopped as soon as it passes the bound.
bound=400
for kind in fifo zero; do
  config=$work/config-$kind
  mkdir -p "$config"
  case $kind in
    fifo) mkfifo "$config/user-dirs.dirs" ;;
    zero) ln -s /dev/zero "$config/user-dirs.dirs" ;;
  esac
  XDG_CONFIG_HOME="$config" "$program" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  window=""
  peak=0
  for ((i = 0; i < 100; i++)); do
    window=$(xdotool search --name '^Paramoro$' | head -n1)
    peak=$(peak_mb "$game_pid")
    [ -n "$window" ] || [ "$peak" -ge $bound ] || ! kill -0 "$game_pid" 2>/dev/null && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "user-dirs.dirs as $kind: no window after $i tenths of a second"
  [ "$peak" -lt $bound ] || fail "user-dirs.dirs as $kind: the game took $peak MB"
  kill -TERM "$game_pid"
  wait_exit "$game_pid" 10
  game_pid=""
  [ -z "$window" ] || [ "$status" = 255 ] || fail "user-dirs.dirs as $kind: SIGTERM gave exit $status"
done

# ---- A document of 20 GB: its window is up while it is read; the run ends within a moment of
# being told, long before the reading would.
mkdir "$work/big"
truncate -s 20G "$work/big/Paramoro.doc"
cd "$work/big" || exit 1
for ending in signal close; do
  if ! game_start; then
    fail "$ending: the game did not start"
    reap "$game_pid"
    continue
  fi
  # Well into the reading, and far from its end.
  for ((i = 0; i < 100; i++)); do
    [ "$(bytes_read "$game_pid")" -gt 200000000 ] && break
    sleep 0.1
  done
  end_run "$ending"
  [ "$status" = 255 ] || fail "$ending during the document's reading: exit $status, not 255"
  [ ! -s "$work/game.err" ] || fail "$ending during the document's reading: $(cat "$work/game.err")"
done
rm -f "$work/big/Paramoro.doc"

finish start_files
