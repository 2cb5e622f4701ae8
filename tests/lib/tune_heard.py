#!/usr/bin/env python3
"""Waits until a capture of the speaker (48 kHz mono 32-bit float, still being written) holds
the tune: three notes at the tune table's pitches, each a steady tone between the tick routine's
10 ms rests. The shuffle's beeps change pitch every tick and run into each other without a rest,
so they never pass for it.

  PARAMORO_SIM_REFERENCE=BUILD/tests/web/sim_reference tune_heard.py CAPTURE [SECONDS]

Prints where the first of those notes starts in the capture (seconds) and exits 0, or exits 1
when SECONDS (default 30) pass without them. Standard library only."""
import array
import os
import sys
import time

from speaker_tools import frequency, tune_table

RATE = 48000
WINDOW = 6 * RATE  # the latest samples looked at on each pass: longer than three notes
REST = RATE * 4 // 1000  # a quiet run this long ends a note (the routine's rest is 10 ms)


def tail(path):
    """The capture's latest WINDOW samples and where they begin."""
    size = os.path.getsize(path) // 4 * 4
    begin = max(0, size - WINDOW * 4)
    with open(path, "rb") as f:
        f.seek(begin)
        data = array.array("f")
        data.frombytes(f.read(size - begin))
    if sys.byteorder != "little":
        data.byteswap()
    return data, begin // 4


def sounds(samples):
    """Runs of sound between quiet runs of REST or more, as (start, end)."""
    peak = max(map(abs, samples), default=0.0)
    if peak < 1e-3:
        return []
    level = 0.05 * peak
    runs, start, quiet = [], None, 0
    for i, v in enumerate(samples):
        if abs(v) >= level:
            if start is None:
                start = i
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet >= REST:
                runs.append((start, i - quiet + 1))
                start, quiet = None, 0
    return runs


def main():
    capture = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30.0)
    pitches = sorted({f for f, _ in tune_table() if f})

    def pitch_of(samples, begin, end):
        f = frequency(samples, RATE, begin, end)
        return next((p for p in pitches if f and abs(f / p - 1) < 0.01), None)

    while True:
        if os.path.exists(capture):
            samples, offset = tail(capture)
            notes = []
            for start, end in sounds(samples):
                if not 0.15 * RATE <= end - start <= 2.5 * RATE:
                    continue
                # Steady: both halves at the same pitch of the tune.
                begin, middle = start + RATE // 500, (start + end) // 2
                first = pitch_of(samples, begin, middle)
                if first is not None and first == pitch_of(samples, middle, end - RATE // 500):
                    notes.append(start)
            if len(notes) >= 3:
                print(f"{(notes[0] + offset) / RATE:.2f}")
                return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.5)


if __name__ == "__main__":
    sys.exit(main())
