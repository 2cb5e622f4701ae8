#!/usr/bin/env python3
"""The tune's notes in a sound capture's WAV (16-bit mono) against the tune table: from where
the tune is first heard on, every note in the table's order at its pitch, each starting a whole number
of timer ticks after the one before, and silent for exactly the routine's 10 ms before it.

  PARAMORO_SIM_REFERENCE=BUILD/tests/web/sim_reference capture_notes.py WAV MIN_NOTES

Prints the notes checked; exits 1, saying why, unless at least MIN_NOTES were found and all
hold. Standard library only."""
import array
import os
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from speaker_tools import TICK_NS, steps, tune_table  # noqa: E402

PITCH = 0.003  # the measured pitch against the table's (the timer's divisor rounds it)
EDGE = 1.5  # samples: the edges are found to a fraction of a sample
GAP_NS = 10_000_000


def read(path):
    with wave.open(path) as w:
        if (w.getnchannels(), w.getsampwidth()) != (1, 2):
            sys.exit(f"{path}: not 16-bit mono")
        rate = w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    return [v / 32767 for v in data], rate


def notes(samples, rate):
    """Runs of the speaker's edges with no more than 5 ms between two: (first edge, last edge,
    frequency from the edges but the last, which may be the stop's)."""
    edges = steps(samples, 0.05)
    runs, run = [], []
    for e in edges:
        if run and e - run[-1] > rate * 0.005:
            runs.append(run)
            run = []
        run.append(e)
    if run:
        runs.append(run)
    found = []
    for r in runs:
        if len(r) < 4:
            continue
        half = (r[-2] - r[0]) / (len(r) - 2)
        found.append((r[0], r[-1], rate / (2 * half)))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    samples, rate = read(sys.argv[1])
    want = int(sys.argv[2])
    # The table's sounded notes, each with the ticks to the next one and the rests before it.
    table = tune_table()
    sounded = []
    for f, ticks in table:
        if f == 0 and sounded:
            sounded[-1][1] += ticks
            sounded[-1][2] += ticks
        elif f:
            sounded.append([f, ticks, 0])
    tick = TICK_NS * rate / 1e9
    heard = notes(samples, rate)

    def fits(i, j):
        """Whether heard note i is the table's sounded note j: pitch and the next one's onset."""
        f, ticks, _ = sounded[j % len(sounded)]
        return (abs(heard[i][2] / f - 1) < PITCH
                and abs(heard[i + 1][0] - heard[i][0] - ticks * tick) < EDGE)

    # Where the tune is first heard: six notes in a row as the table has them somewhere (the
    # capture may begin with the shuffle's beeps, or in the middle of the tune).
    found = next(((i, j) for i in range(len(heard) - 7) for j in range(len(sounded))
                  if all(fits(i + n, j + n) for n in range(6))), None)
    if found is None:
        sys.exit("FAIL: no six notes of the tune in the capture")
    begin, at = found
    # The last note may be cut by the capture's end: only notes another one follows are judged.
    checked = heard[begin:-1]
    errors = []
    for k, (start, last, freq) in enumerate(checked):
        f, ticks, rests = sounded[(at + k) % len(sounded)]
        if abs(freq / f - 1) >= PITCH:
            errors.append(f"note {k + 1}: {freq:.1f} Hz, not {f} Hz")
        following = heard[begin + k + 1][0]
        if abs(following - start - ticks * tick) >= EDGE:
            errors.append(f"note {k + 1}: the next starts {(following - start) / tick:.4f} ticks "
                          f"later, not {ticks}")
        # Silent from the stop to the next note: 10 ms (and any rests), the stop being the last
        # edge or up to half a period after it.
        gap = following - last
        silent = (GAP_NS * rate / 1e9) + rests * tick
        if not (silent - EDGE < gap < silent + rate / (2 * f) + EDGE):
            errors.append(f"note {k + 1}: {gap * 1000 / rate:.3f} ms from its last edge to the "
                          f"next note, not {silent * 1000 / rate:.3f} ms")
    print(f"{len(checked)} notes of the tune from {checked[0][0] / rate if checked else 0:.3f} s")
    if len(checked) < want:
        errors.append(f"only {len(checked)} notes of the tune, not {want} or more")
    for e in errors:
        print("FAIL:", e)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
