#!/usr/bin/env bash
# The real program's --help and --version: printed without a window, exit 0; with any other
# argument beside them the game starts (here without a display: its console line, exit 1).
# Usage: command_line.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/checks.sh
source "$1/tests/lib/checks.sh"
test_dirs "$@"
need_built "$program"
scratch
# The package's version is the program's.
version=$(sed -n '1s/^paramoro (\([^)]*\)).*/\1/p' "$src/debian/changelog")
no_display="Sorry - Need EGA or better to run this program: Graphics hardware not detected"

run() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR= \
    timeout 20 "$program" "$@" >"$work/out" 2>"$work/err")
  status=$?
}

run --help
[ "$status" = 0 ] || fail "--help: exit $status"
head -n1 "$work/out" | grep -qx 'Usage: paramoro \[-m\]' || fail "--help printed: $(cat "$work/out")"
grep -q -- '--version' "$work/out" || fail "--help does not name --version"
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"

run --version
[ "$status" = 0 ] || fail "--version: exit $status"
[ "$(cat "$work/out")" = "paramoro $version" ] || fail "--version printed '$(cat "$work/out")', not 'paramoro $version'"

for args in "--help -m" "-m --help" "--version x" "x --help" "-help"; do
  read -ra words <<<"$args"
  run "${words[@]}"
  if [ "$status" != 1 ] || [ "$(cat "$work/out")" != "$no_display" ]; then
    fail "'$args' did not start the game: exit $status, $(cat "$work/out")"
  fi
done

finish command_line
