#!/usr/bin/env bash
# The page's sound against the game's tone changes and its picture, heard as players hear it:
# Chromium with a window on a private Xvfb, into a private PulseAudio, recorded. Medians of RUNS.
#   bench/web_sound_sync.sh [WEBDIR] [RUNS]    (WEBDIR: build/web/web by default; KEEP=1 keeps
#   each run's folder: the capture, its stamps, the page's logs; SIM_REFERENCE: the native
#   build's tests/web/sim_reference, build/release's by default, which tells the tune)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/lib/checks.sh
source "$root/tests/lib/checks.sh"
need Xvfb pulseaudio parec pactl node
if [ ! -d "$root/tests/web/node_modules/playwright-core" ]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
export PARAMORO_SIM_REFERENCE=${SIM_REFERENCE:-$root/build/release/tests/web/sim_reference}
exec node "$root/bench/web_sound_sync.mjs" "$(realpath "${1:-$root/build/web/web}")" "${2:-3}"
