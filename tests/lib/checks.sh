# Counting the checks of a script test, and the tools it needs; sourced by the script tests.
#
#   need TOOL...    stop at once unless each tool is on the PATH
#   find_magick     set $magick to ImageMagick's own convert (another program of that name may
#                   stand earlier on the PATH), or stop
#   fail TEXT       report a failed check and count it
#   finish NAME     the summary line; exits 0 when no check failed, else 1

failures=0

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./setup installs it)"; exit 1; }
  done
}

find_magick() {
  local candidate
  magick=""
  for candidate in /usr/bin/convert /usr/bin/convert-im6.q16 /usr/bin/magick; do
    [ -x "$candidate" ] && { magick=$candidate; return 0; }
  done
  echo "FAIL: ImageMagick is missing (./setup installs it)"
  exit 1
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "$1: all checks passed"
    exit 0
  fi
  echo "$1: $failures check(s) failed"
  exit 1
}
