#!/usr/bin/env bash
# The browser tests: the built page (WEBDIR) in headless Chromium and in Firefox against the
# simulated PC (SIM_REFERENCE, from the native build). Installs playwright-core and
# puppeteer-core from the lock file if missing.
#   tests/web/run.sh WEBDIR SIM_REFERENCE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(realpath "$1")
sim=$(realpath "$2")
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
# One file at a time: the sound tests and Firefox's game run in real time and want the processor
# to themselves. Node reports as a tree on a terminal and as TAP in a log.
PARAMORO_WEB_DIR=$web PARAMORO_SIM_REFERENCE=$sim \
  node --test --test-concurrency=1 "$here"/*.test.mjs
