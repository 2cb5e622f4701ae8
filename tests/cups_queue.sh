#!/usr/bin/env bash
# Printing to a real CUPS server started here, on a loopback port with its own folders: the
# queue tests of paramoro_cups_tests against its raw queue.
# Usage: cups_queue.sh <source dir> <build dir>
set -uo pipefail

src=$1
build=$2
command -v cupsd >/dev/null || { echo "FAIL: cupsd is missing (./setup installs cups)"; exit 1; }
# shellcheck source=servers/cups.sh
source "$src/tests/servers/cups.sh"
work=$(mktemp -d)
trap 'cups_stop; rm -rf "$work"' EXIT

if ! cups_start "$work/cups"; then
  echo "FAIL: the private CUPS server did not start"
  tail -n 20 "$work/cups/log/error_log" 2>/dev/null
  exit 1
fi
lpadmin -h "$CUPS_SERVER" -d "$cups_queue" || exit 1
PARAMORO_TEST_QUEUE=$cups_queue PARAMORO_TEST_JOBS=$cups_jobs "$build/tests/paramoro_cups_tests"
