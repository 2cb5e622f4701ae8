# shellcheck shell=bash
# What every script test shares: its folders, its scratch folder and clean-up, the tools it needs,
# and counting its checks; sourced first, before the other libraries here.
#
#   test_dirs SRC BUILD  set $src and $build to those folders, made absolute (the tests change
#                        folder), and $program to the game in that build
#   scratch              make $work, a fresh scratch folder; on exit each at_exit step runs, then
#                        the folder is removed (kept and named with KEEP=1)
#   at_exit COMMAND      one more step for the exit: ending a server the test started
#   reap PID [SIGNAL]    end the process (SIGKILL unless told) and collect it; nothing for an empty
#                        PID; never fails, so that it serves in an EXIT trap under `set -e`
#   need TOOL...         stop at once unless each tool is on the PATH
#   need_built FILE...   stop at once unless each file was built
#   find_magick          set $magick to ImageMagick's own convert (another program of that name may
#                        stand earlier on the PATH), or stop
#   count_files DIR GLOB the number of files in DIR whose names match GLOB
#   newest_file DIR GLOB the newest of them, nothing when there is none
#   fail TEXT            report a failed check and count it
#   fail_now TEXT        report a failed check and stop at once
#   finish NAME          the summary line; exits 0 when no check failed, else 1

# Once: the other libraries bring this one too, and a second reading would lose the count.
[ -z "${checks_sourced:-}" ] || return 0
checks_sourced=1
failures=0
exit_steps=()

# shellcheck disable=SC2034 # the folders and the program: read by the tests
test_dirs() {
  if [ $# -lt 2 ] || ! src=$(cd "$1" && pwd) || ! build=$(cd "$2" && pwd); then
    fail_now "usage: $(basename "$0") SOURCE_DIR BUILD_DIR"
  fi
  program=$build/paramoro
}

scratch() {
  work=$(mktemp -d)
  trap run_exit_steps EXIT
}

at_exit() {
  exit_steps+=("$1")
}

# From the EXIT trap, perhaps under `set -e`: no step's status may stop the others.
run_exit_steps() {
  local step
  for step in "${exit_steps[@]}"; do "$step" || true; done
  if [ -n "${KEEP:-}" ]; then
    echo "kept $work"
  else
    rm -rf "$work"
  fi
}

reap() {
  [ -n "$1" ] || return 0
  kill "-${2:-KILL}" "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail_now "$tool is missing (./setup installs it)"
  done
}

need_built() {
  local file
  for file in "$@"; do
    [ -x "$file" ] || fail_now "$file was not built"
  done
}

find_magick() {
  local candidate
  for candidate in /usr/bin/convert /usr/bin/convert-im6.q16 /usr/bin/magick; do
    # shellcheck disable=SC2034 # read by the tests and libraries that call this
    [ -x "$candidate" ] && { magick=$candidate; return 0; }
  done
  fail_now "ImageMagick is missing (./setup installs it)"
}

count_files() {
  find "$1" -maxdepth 1 -name "$2" | wc -l
}

newest_file() {
  find "$1" -maxdepth 1 -name "$2" -printf '%T@ %p\n' | sort -n | tail -n1 | cut -d' ' -f2-
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

fail_now() {
  echo "FAIL: $*"
  exit 1
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "$1: all checks passed"
    exit 0
  fi
  echo "$1: $failures check(s) failed"
  exit 1
}
