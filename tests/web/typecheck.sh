#!/usr/bin/env bash
# The page's JavaScript checked by TypeScript, each global scope it runs in on its own (types/):
# the page and its module, the module's JS library, the audio worklet, the service worker. Exits
# non-zero on any finding. Installs the node modules if missing.
#   tests/web/typecheck.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install.sh"
status=0
for scope in page library worklet worker; do
  "$here/node_modules/.bin/tsc" -p "$here/types/tsconfig.$scope.json" || status=1
done
exit "$status"
