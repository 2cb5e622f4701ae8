#!/usr/bin/env bash
# The browser build's budgets (size, start, CPU, tick, sound) in headless Chromium.
#   bench/web_measure.sh [WEBDIR] [RUNS]    (WEBDIR: build/web/web by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec node "$root/bench/web_measure.mjs" "$(realpath "${1:-$root/build/web/web}")" "${2:-5}"
