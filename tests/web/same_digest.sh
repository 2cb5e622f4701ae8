#!/usr/bin/env bash
# The same whole game natively and in wasm under node: one digest line each, and they must agree.
# Usage: same_digest.sh SOURCE_DIR NODE WASM_PROGRAM.js NATIVE_PROGRAM
set -u
src=$1 node=$2 wasm=$3 native=$4
[ -x "$native" ] || { echo "FAIL: no native $native: build the release preset first"; exit 1; }
# Node's own fetch cannot load a wasm file by path; the program reads it from disk instead.
got=$("$node" --no-experimental-fetch "$wasm" "$src") || { echo "FAIL: wasm: $got"; exit 1; }
want=$("$native" "$src") || { echo "FAIL: native: $want"; exit 1; }
echo "native: $want"
echo "wasm:   $got"
[ "$got" = "$want" ] || { echo "FAIL: the wasm build plays a different game"; exit 1; }
