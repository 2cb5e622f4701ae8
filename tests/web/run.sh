#!/usr/bin/env bash
# The browser tests: the built page (WEBDIR) in headless Chromium and in Firefox against the
# simulated PC (SIM_REFERENCE, from the native build). Installs the node modules if missing.
#   tests/web/run.sh WEBDIR SIM_REFERENCE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(realpath "$1")
sim=$(realpath "$2")
"$here/install.sh"
export PARAMORO_WEB_DIR=$web PARAMORO_SIM_REFERENCE=$sim

# The files whose tests hold the page's clock, whose runs the processor's pace cannot change:
# these run side by side. Every other file hears the game or plays it in real time and runs
# alone, one after another; but the hidden tab's starts with the held ones, and the others run
# while it is hidden, when it judges nothing, and it is shown again once they are done.
held=(page page_io offline players)
side=()
first=()
alone=()
for file in "$here"/*.test.mjs; do
  name=$(basename "$file" .test.mjs)
  if [[ " ${held[*]} " == *" $name "* ]]; then
    side+=("$file")
  elif [ "$name" = hidden_tab ]; then
    first+=("$file")
  else
    alone+=("$file")
  fi
done

# Node reports as a tree on a terminal and as TAP in a log; the hidden tab's report waits in a
# file (so TAP) until the others are done, so that they do not mix.
# in_node CONCURRENCY FILE...: node's test runner over the files (none: nothing to run).
in_node() {
  local concurrency=$1
  shift
  if [ $# -gt 0 ]; then
    node --test --test-concurrency="$concurrency" "$@"
  fi
}
side_status=0
alone_status=0
first_status=0
if [ "$(nproc)" -ge 4 ] && [ ${#first[@]} -gt 0 ]; then
  turns=$(mktemp -d)
  PARAMORO_TURNS=$turns in_node 1 "${first[@]}" >"$turns/report" 2>&1 &
  first_pid=$!
  trap 'kill "$first_pid" 2>/dev/null || true; rm -rf "$turns"' EXIT
  in_node 3 "${side[@]}" || side_status=$?
  while [ ! -e "$turns/hidden" ] && kill -0 "$first_pid" 2>/dev/null; do sleep 0.1; done
  in_node 1 "${alone[@]}" || alone_status=$?
  touch "$turns/done"
  wait "$first_pid" || first_status=$?
  cat "$turns/report"
else
  # Too few processors to share: one file at a time.
  in_node 1 "${side[@]}" "${first[@]}" "${alone[@]}" || side_status=$? first_status=$? alone_status=$?
fi
failed=()
[ "$side_status" -eq 0 ] || failed+=("${side[@]##*/}")
[ "$first_status" -eq 0 ] || failed+=("${first[@]##*/}")
[ "$alone_status" -eq 0 ] || failed+=("${alone[@]##*/}")
if [ ${#failed[@]} -gt 0 ]; then
  echo "browser tests: a test failed in ${failed[*]}" >&2
  exit 1
fi
