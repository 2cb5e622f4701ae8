#!/usr/bin/env bash
# paramoro-print turns captured printer bytes into a picture of the paper, and says clearly when
# it cannot.
set -u
build="$2"
tool="$build/paramoro-print"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One strip of 350 full columns, then the form feed.
{
  printf '\033\063\030\033\\\273\000\033K\136\001'
  head -c 350 /dev/zero | tr '\0' '\377'
  printf '\r\n\f'
} > "$work/strip.prn"

"$tool" "$work/strip.prn" "$work/out.png" || fail "png: exit $?"
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG"
"$tool" "$work/strip.prn" "$work/out.pdf" || fail "pdf: exit $?"
[ "$(head -c 5 "$work/out.pdf")" = "%PDF-" ] || fail "not a PDF"
"$tool" - "$work/stdin.png" < "$work/strip.prn" || fail "stdin: exit $?"
[ -s "$work/stdin.png" ] || fail "nothing from standard input"

"$tool" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments should exit 2"
"$tool" "$work/strip.prn" "$work/out.txt" >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown output kind should exit 2"
"$tool" "$work/missing.prn" "$work/x.png" 2>"$work/err"; [ $? -eq 1 ] || fail "a missing input should exit 1"
[ -s "$work/err" ] || fail "a missing input should say so"

# The head moved right 11,000 times by the most ESC \ allows: it stops at the paper's edge.
head -c 11000 /dev/zero | tr '\0' '~' | sed 's/~/\x1b\\\xff\x7f/g' > "$work/right.prn"
[ "$(wc -c < "$work/right.prn")" -eq 44000 ] || fail "right.prn is $(wc -c < "$work/right.prn") bytes"
"$tool" "$work/right.prn" "$work/right.png" 2>"$work/err"; [ $? -eq 1 ] || fail "ESC \\ only: exit 1"
grep -q "nothing printed" "$work/err" || fail "ESC \\ only: $(cat "$work/err")"

echo "paramoro-print: PNG, PDF, standard input, the paper's edge and its errors"
