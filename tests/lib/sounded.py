#!/usr/bin/env python3
"""Whether a capture of the speaker (48 kHz mono 32-bit float) sounded in a stretch before its
end: more than a quarter of the samples there not silent.

  sounded.py CAPTURE FROM TO    the stretch from FROM to TO seconds before the end

Exits 0 when it did, 1 when not. Standard library only."""
import array
import sys

RATE = 48000

capture, begin, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
with open(capture, "rb") as f:
    samples = array.array("f", f.read())
window = samples[-int(begin * RATE):-int(end * RATE)]
sys.exit(0 if window and sum(1 for v in window if v != 0) > len(window) // 4 else 1)
