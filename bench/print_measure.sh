#!/usr/bin/env bash
# paramoro-print on three hard streams, as PNG and as PDF: wall time, peak memory (GNU time),
# sheets written and their size. Give several build folders to compare them in one run.
# usage: bench/print_measure.sh [BUILD_DIR...]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same bytes every run: a seeded generator, not /dev/urandom.
python3 - "$work" <<'EOF'
import random, sys
out = sys.argv[1]
r = random.Random(14)
def columns(n):
    return bytes(r.getrandbits(8) for _ in range(n))
open(f"{out}/formfeeds.prn", "wb").write(b"\f" * 100)
# 1 MB of picture data on one line: 16 single-density images of 65535 full columns, nearly all
# of it past the paper's right edge.
one_line = bytearray()
for _ in range(16):
    one_line += b"\x1bK\xff\xff" + b"\xff" * 65535
open(f"{out}/one-line.prn", "wb").write(one_line + b"\f")
# 1 MB of picture data that reaches the paper: quad-density lines 24/216 inch apart, six sheets.
lines = bytearray(b"\x1b3\x18")
data = 0
while data < 1 << 20:
    lines += b"\x1bZ\xa8\x07" + columns(1960) + b"\r\n"
    data += 1960
open(f"{out}/lines.prn", "wb").write(lines + b"\f")
EOF

printf '%-40s %-15s %-4s %8s %10s %7s %10s\n' build stream kind seconds "peak MB" sheets "output MB"
for build in "$@"; do
  tool="$build/paramoro-print"
  for stream in formfeeds one-line lines; do
    for kind in png pdf; do
      rm -rf "$work/out"
      mkdir "$work/out"
      /usr/bin/time -v -o "$work/time" "$tool" "$work/$stream.prn" "$work/out/sheet.$kind" \
        >/dev/null 2>"$work/said" || true
      seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' \
        "$work/time")
      peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time")
      sheets=$(find "$work/out" -type f | wc -l)
      [ "$kind" = pdf ] && [ -s "$work/out/sheet.pdf" ] &&
        sheets=$(grep -ac '/Type /Page\b' "$work/out/sheet.pdf" || true)
      size=$(du -sb "$work/out" | awk '{ printf "%.1f", $1 / 1048576 }')
      printf '%-40s %-15s %-4s %8s %10s %7s %10s\n' "$build" "$stream" "$kind" "$seconds" \
        "$peak" "$sheets" "$size"
      sed 's/^/    /' "$work/said"
    done
  done
done
