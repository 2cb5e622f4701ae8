#!/usr/bin/env bash
# Installs the browser tests' node modules (package.json) from the lock file when any is missing.
#   tests/web/install.sh
set -euo pipefail
cd "$(dirname "$0")"
if ! node -e '
  const { dependencies = {}, devDependencies = {} } = require("./package.json");
  const fs = require("node:fs");
  const missing = Object.keys({ ...dependencies, ...devDependencies })
    .filter((name) => !fs.existsSync("node_modules/" + name + "/package.json"));
  process.exit(missing.length === 0 ? 0 : 1);'; then
  npm ci --no-audit --no-fund --loglevel=error
fi
