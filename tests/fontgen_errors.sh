#!/usr/bin/env bash
# The font generator on malformed fonts: each stops it with exit code 1 and one line naming the
# file (and, in a .jhf file, the line), and writes no table; a well-formed set goes through.
# Usage: fontgen_errors.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/checks.sh
source "$1/tests/lib/checks.sh"
test_dirs "$@"
fontgen=$build/fontgen
need_built "$fontgen"
need python3
scratch

# Small well-formed fonts: 95 stroked glyphs (the space empty, the others one point each), and an
# 8x8 PSF2 font of 256 glyphs with a Unicode table. Then each broken variant, by name.
python3 - "$work" <<'PY'
import gzip, struct, sys
work = sys.argv[1]

def jhf(lines):
    return "".join(line + "\n" for line in lines).encode("latin-1")

good_jhf = ["12345  1JZ"] + ["12345  2JZ%c%c" % (33 + i % 90, 40 + i % 50) for i in range(94)]

def psf2(char_size=8, count=256, header=32, table=None):
    glyphs = bytes((g * 7 + r) % 256 for g in range(count if count < 1024 else 256)
                   for r in range(char_size))
    if table is None:
        table = b"".join(chr(g).encode("utf-8") + b"\xff" for g in range(256))
    head = struct.pack("<8I", 0x864AB572, 0, header, 1, count, char_size, 8, 8)
    return head + b"\0" * (header - 32) + glyphs + table

def write(name, data):
    open(f"{work}/{name}", "wb").write(data)

write("good.jhf", jhf(good_jhf))
write("good.psf.gz", gzip.compress(psf2()))
variants = {
    "count-not-a-number.jhf": {3: "12345abc  XX"},
    "number-not-a-number.jhf": {5: "12a45  1JZ"},
    "short-header.jhf": {7: "1234"},
    "unprintable-vertex.jhf": {9: "12345  2JZR\x01"},
    "pen-lift-lookalike.jhf": {11: "12345  2JZ\xd2R"},
}
for name, changes in variants.items():
    write(name, jhf([changes.get(i, line) for i, line in enumerate(good_jhf)]))
write("truncated-glyph.jhf", jhf(good_jhf + ["12345 10JZRRSS"]))
# Nothing after the glyphs: eight bytes read for the last one would pass the end.
write("psf2-four-byte-glyphs.psf.gz", gzip.compress(psf2(char_size=4, table=b"")))
write("psf2-huge-count.psf.gz", gzip.compress(psf2(count=0xFFFFFFFF)))
write("psf2-small-header.psf.gz", gzip.compress(psf2()[:8] + struct.pack("<I", 4) +
                                               psf2()[12:]))
write("psf2-bad-utf8.psf.gz", gzip.compress(psf2(table=b"A\xff\x80\xff" * 128)))
PY

# Runs the generator with the console font and the four stroked fonts; output in $work/out.cpp.
run() {
  rm -f "$work/out.cpp"
  "$fontgen" "$work/out.cpp" "$1" "$2" "$3" "$4" "$5" >"$work/stdout" 2>"$work/stderr"
  status=$?
}

good=$work/good.jhf
run "$work/good.psf.gz" "$good" "$good" "$good" "$good"
[ "$status" = 0 ] || fail "the well-formed fonts gave exit code $status: $(cat "$work/stderr")"
[ -s "$work/out.cpp" ] || fail "the well-formed fonts gave no table"

# file | where it goes (console or stroked) | what the one line says after "fontgen: "
cases=(
  "count-not-a-number.jhf|stroked|count-not-a-number.jhf:4: the vertex count 'abc' is not a count"
  "number-not-a-number.jhf|stroked|number-not-a-number.jhf:6: the glyph number '12a45' is not a number"
  "short-header.jhf|stroked|short-header.jhf:8: a glyph header of 4 characters, not 8"
  "unprintable-vertex.jhf|stroked|unprintable-vertex.jhf:10: the vertex character 1 is not printable"
  "pen-lift-lookalike.jhf|stroked|pen-lift-lookalike.jhf:12: the vertex character 210 is not printable"
  "truncated-glyph.jhf|stroked|truncated-glyph.jhf:96: the glyph ends after 3 of its 10 vertices"
  "psf2-four-byte-glyphs.psf.gz|console|psf2-four-byte-glyphs.psf.gz: glyphs of 4 bytes, not 8 (PSF2)"
  "psf2-huge-count.psf.gz|console|psf2-huge-count.psf.gz: truncated: 4294967295 glyphs do not fit in 2720 bytes"
  "psf2-small-header.psf.gz|console|psf2-small-header.psf.gz: a header of 4 bytes (PSF2)"
  "psf2-bad-utf8.psf.gz|console|psf2-bad-utf8.psf.gz: bad UTF-8 in the Unicode table at byte 2082"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name where message <<<"$entry"
  file=$work/$name
  if [ "$where" = console ]; then
    run "$file" "$good" "$good" "$good" "$good"
  else
    # Third of the four, so the fonts before it have been read.
    run "$work/good.psf.gz" "$good" "$good" "$file" "$good"
  fi
  expected="fontgen: $work/$message"
  [ "$status" = 1 ] || fail "$name: exit code $status, not 1 ($(head -c 300 "$work/stderr"))"
  [ "$(cat "$work/stderr")" = "$expected" ] ||
    fail "$name: said '$(head -c 300 "$work/stderr")', not '$expected'"
  [ ! -e "$work/out.cpp" ] || fail "$name: a table was written"
done

finish fontgen_errors
