#!/usr/bin/env bash
# paramoro-print turns captured printer bytes into a picture of the paper, and says clearly when
# it cannot.
set -u
# shellcheck source=lib/checks.sh
source "$1/tests/lib/checks.sh"
test_dirs "$@"
tool=$build/paramoro-print
scratch

# One strip of 350 full columns, then the form feed.
{
  printf '\033\063\030\033\\\273\000\033K\136\001'
  head -c 350 /dev/zero | tr '\0' '\377'
  printf '\r\n\f'
} > "$work/strip.prn"

"$tool" "$work/strip.prn" "$work/out.png" || fail_now "png: exit $?"
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail_now "not a PNG"
"$tool" "$work/strip.prn" "$work/out.pdf" || fail_now "pdf: exit $?"
[ "$(head -c 5 "$work/out.pdf")" = "%PDF-" ] || fail_now "not a PDF"
"$tool" - "$work/stdin.png" < "$work/strip.prn" || fail_now "stdin: exit $?"
[ -s "$work/stdin.png" ] || fail_now "nothing from standard input"

"$tool" >/dev/null 2>&1; [ $? -eq 2 ] || fail_now "no arguments should exit 2"
"$tool" "$work/strip.prn" "$work/out.txt" >/dev/null 2>&1; [ $? -eq 2 ] || fail_now "unknown output kind should exit 2"
"$tool" "$work/missing.prn" "$work/x.png" 2>"$work/err"; [ $? -eq 1 ] || fail_now "a missing input should exit 1"
[ -s "$work/err" ] || fail_now "a missing input should say so"

# A stream longer than a read: two sheets, a strip across the first 64 KiB boundary (after bytes
# that do nothing), the same from a file and from a pipe.
{
  head -c 65400 /dev/zero
  for _ in $(seq 20); do head -c -1 "$work/strip.prn"; done
  printf '\f'
  cat "$work/strip.prn"
} > "$work/long.prn"
mkdir "$work/file" "$work/pipe"
"$tool" "$work/long.prn" "$work/file/long.png" 2>/dev/null || fail_now "long file: exit $?"
"$tool" - "$work/pipe/long.png" <"$work/long.prn" 2>/dev/null || fail_now "long pipe: exit $?"
[ "$(ls "$work/file")" = "$(printf 'long-2.png\nlong.png')" ] || fail_now "long stream: $(ls "$work/file")"
if ! cmp -s "$work/file/long.png" "$work/pipe/long.png" ||
  ! cmp -s "$work/file/long-2.png" "$work/pipe/long-2.png"; then
  fail_now "a pipe and a file give different sheets"
fi

# The head moved right 11,000 times by the most ESC \ allows: it stops at the paper's edge.
head -c 11000 /dev/zero | tr '\0' '~' | sed 's/~/\x1b\\\xff\x7f/g' > "$work/right.prn"
[ "$(wc -c < "$work/right.prn")" -eq 44000 ] || fail_now "right.prn is $(wc -c < "$work/right.prn") bytes"
"$tool" "$work/right.prn" "$work/right.png" 2>"$work/err"; [ $? -eq 1 ] || fail_now "ESC \\ only: exit 1"
grep -q "nothing printed" "$work/err" || fail_now "ESC \\ only: $(cat "$work/err")"

# One sheet more than the limit: the first ones are written, then one line says why it stopped.
limit=20
mkdir "$work/many"
head -c $((limit + 1)) /dev/zero | tr '\0' '\f' > "$work/many.prn"
"$tool" "$work/many.prn" "$work/many/p.pdf" 2>"$work/err"; [ $? -eq 1 ] || fail_now "too many sheets: exit 1"
grep -q "stops after $limit sheets" "$work/err" || fail_now "too many sheets: $(cat "$work/err")"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail_now "too many sheets: $(cat "$work/err")"
[ "$(grep -ac '/Type /Page[^s]' "$work/many/p.pdf")" -eq $limit ] || fail_now "not $limit pages"
head -c $limit "$work/many.prn" | "$tool" - "$work/many/p.pdf" || fail_now "$limit sheets: exit $?"

echo "paramoro-print: PNG, PDF, standard input, long streams, the paper's edge, the sheet limit, errors"
