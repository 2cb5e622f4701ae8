#!/usr/bin/env bash
# The real program where no window can be had: without any display the game's own console line
# says so, and one line on standard error what was missing; with a display or a video driver
# named that cannot be had, that line gives the reason instead. Exit 1 either way.
# Usage: no_window.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/checks.sh
source "$1/tests/lib/checks.sh"
test_dirs "$@"
need_built "$program"
scratch
cp "$src/Paramoro.doc" "$work/"
no_display="Sorry - Need EGA or better to run this program: Graphics hardware not detected"

# A display number no X server of this machine answers on.
absent=200
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done

# Each case: what it is, its environment, the standard error expected (a pattern; empty: none).
cases=(
  "no display at all|-u DISPLAY -u SDL_VIDEODRIVER|^paramoro: no display: neither DISPLAY nor WAYLAND_DISPLAY is set$"
  "a display that is not there|-u SDL_VIDEODRIVER DISPLAY=:$absent|^paramoro: cannot open the game's window \(.+\)$"
  "a video driver that is not there|-u DISPLAY SDL_VIDEODRIVER=nosuch|^paramoro: cannot open the game's window \(nosuch not available\)$"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what vars want <<<"$c"
  # shellcheck disable=SC2086 # the words are env's arguments
  (cd "$work" && env -u WAYLAND_DISPLAY $vars XDG_RUNTIME_DIR= timeout 20 "$program" >"$work/out" 2>"$work/err")
  status=$?
  [ "$status" = 1 ] || fail "$what: exit $status, not 1"
  [ "$(cat "$work/out")" = "$no_display" ] || fail "$what: the console says '$(cat "$work/out")'"
  if [ -z "$want" ]; then
    [ ! -s "$work/err" ] || fail "$what: standard error says: $(cat "$work/err")"
  else
    if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -Eq "$want" "$work/err"; then
      fail "$what: standard error says '$(cat "$work/err")', not one line like '$want'"
    fi
  fi
done

finish no_window
