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
# Built in a clone, the program names the clone's manual page, which man can open by its path.
manual="man $(realpath "$src/docs/paramoro.6")"
grep -qxF "Keys, printing, screenshots, captures and replays: $manual" "$work/out" ||
  fail "--help does not name $manual: $(tail -n1 "$work/out")"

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

# A replay that cannot start says why, before any window, with the usage error's status.
printf 'paramoro-recording 9\n' >"$work/future.rec"
printf 'GIF89a' >"$work/picture.rec"
for case in "nosuch.rec|cannot read" "future.rec|this game plays format 1" \
  "picture.rec|this is not a Paramoro recording"; do
  file=${case%%|*} reason=${case#*|}
  run --replay "$work/$file"
  [ "$status" = 2 ] || fail "--replay $file: exit $status, not 2"
  grep -qF "$reason" "$work/err" || fail "--replay $file said: $(cat "$work/err")"
done

# A run asked to keep its recording keeps it even when it ends at once (no display here), and
# says so when the file cannot be written, its exit status unchanged.
PARAMORO_RECORD="$work/short.rec" run -m
[ "$status" = 1 ] || fail "recorded without a display: exit $status"
head -n1 "$work/short.rec" 2>/dev/null | grep -qx 'paramoro-recording 1' || fail "no recording kept"
grep -qx 'args -m' "$work/short.rec" || fail "the recording has not the switches: $(cat "$work/short.rec")"
PARAMORO_RECORD="$work/nosuch/x.rec" run
[ "$status" = 1 ] || fail "recorded into a missing folder: exit $status"
grep -qF "cannot keep the recording in $work/nosuch/x.rec: No such file" "$work/err" ||
  fail "a recording that cannot be kept said: $(cat "$work/err")"

finish command_line
