#!/usr/bin/env bash
# The real program told to end from outside: SIGHUP (a closed terminal), the X server ending and
# the server cutting the game's connection end the run as SIGTERM does, at a question, during the
# tune, the printout and the thank-you screen: exit 255, a PDF printout finished, the trace
# written, and for a lost display one line saying so.
# Usage: run_endings.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/printer.sh
source "$1/tests/lib/printer.sh"
game_folder "$@"
export SDL_AUDIODRIVER=dummy
lost_line="paramoro: the connection to the display was lost; the game ends"

# A PDF that a reader can open: cairo writes the cross-reference table and the trailer last.
pdf_finished() {
  [ -s "$1" ] && tail -c 64 "$1" | grep -q startxref && [ "$(tail -c 6 "$1" | tr -d '\n')" = "%%EOF" ]
}

# Brings the game to a phase: question (the first one), tune (the match display), printing (a
# slow printer on a FIFO taking the picture), thanks (the thank-you screen after a PDF printout).
reach() {
  case $1 in
    question)
      wait_screen "$first_question" 10 ;;
    tune)
      for reply in y Ann y 1 Bob y; do answer "$reply"; done
      wait_screen "$match_frame" 20 ;;
    printing)
      play_and_print
      wait_size "$work/printed" 200 60 ;;
    thanks)
      play_and_print
      wait_screen "$thank_you" 30 ;;
  esac
}

# name | phase | how it ends: hup (SIGHUP), server (Xvfb killed), client (the server cuts the
# game's connection, as xkill does)
cases=(
  "SIGHUP at a question|question|hup"
  "SIGHUP on the thank-you screen|thanks|hup"
  "the X server gone at a question|question|server"
  "the X server gone during the tune|tune|server"
  "the X server gone during a slow printout|printing|server"
  "the X server gone on the thank-you screen|thanks|server"
  "the connection cut during the tune|tune|client"
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name phase how <<<"$entry"
  n=$((n + 1))
  rm -f "$work"/paramoro-*.png "$work/out.pdf"
  trace="$work/trace-$n.txt"
  printer="$work/out.pdf"
  if [ "$phase" = printing ]; then
    printer="$work/lp.fifo"
    fifo_reader "$printer" "$work/printed" 200 || exit 1
  fi
  xvfb_start || exit 1
  if ! game_start PARAMORO_TRACE="$trace" PARAMORO_PRINTER="$printer"; then
    fail "$name: no game"
    game_stop
    printer_stop
    continue
  fi
  reach "$phase" || fail "$name: the game did not reach the $phase"
  case $how in
    hup) kill -HUP "$game_pid" ;;
    server) xvfb_stop ;;
    client) xdotool windowkill "$(xdotool search --name '^Paramoro$' | head -n1)" ;;
  esac
  wait_exit "$game_pid" 10
  game_pid=""
  [ "$status" = 255 ] || fail "$name: exit $status, not 255 ($(cat "$work/game.err"))"
  [ "$(head -c 6 "$trace" 2>/dev/null)" = "clock " ] || fail "$name: no trace written"
  if [ "$phase" = thanks ]; then
    pdf_finished "$work/out.pdf" || fail "$name: the PDF printout is not finished"
  fi
  said=$(grep -v "^paramoro: saved the picture as " "$work/game.err")
  if [ "$how" = hup ]; then
    [ -z "$said" ] || fail "$name: standard error holds: $said"
  else
    [ "$said" = "$lost_line" ] || fail "$name: standard error holds '$said', not '$lost_line'"
  fi
  game_stop
  printer_stop
done

finish run_endings
