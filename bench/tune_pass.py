#!/usr/bin/env python3
"""Measures one whole pass of the tune in a capture of the speaker (raw 32-bit float mono, as
SDL's disk audio driver writes it) against the tune table: each note's frequency, start and
length, and the silent gaps between notes.

usage: PARAMORO_SIM_REFERENCE=BUILD/tests/web/sim_reference tune_pass.py CAPTURE.raw RATE
(the tune table and the timer's rate from the C++ that owns them)
"""
import os
import statistics
import sys

# The helpers the sound tests share, in tests/lib.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from speaker_tools import TICK_MS, frequency, read_capture, tune_table  # noqa: E402


def segments(samples, rate):
    block = rate // 1000  # 1 ms
    env = []
    for b in range(0, len(samples) - block, block):
        chunk = samples[b:b + block]
        env.append(sum(abs(x) for x in chunk) / block)
    peak = max(env) if env else 0
    on = [e > 0.15 * peak for e in env]
    segs, start = [], None
    for ms, flag in enumerate(on + [False]):
        if flag and start is None:
            start = ms
        elif not flag and start is not None:
            if ms - start >= 5:
                segs.append((start, ms))
            start = None
    return segs


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    capture, rate = sys.argv[1], int(sys.argv[2])
    samples = read_capture(capture)
    notes = tune_table()
    sounding = [(f, d) for f, d in notes if f > 18]
    segs = segments(samples, rate)
    measured = [(s, e, frequency(samples, rate, (s + 4) * rate // 1000, (e - 4) * rate // 1000))
                for s, e in segs]
    # The tune's first pass: the first run of segments matching its opening notes.
    def matches(k, n):
        return abs(measured[k][2] - sounding[n][0]) < 0.03 * sounding[n][0]
    first = next((k for k in range(len(measured) - 6) if all(matches(k + n, n) for n in range(6))),
                 None)
    if first is None:
        sys.exit("the tune's opening was not found in the capture")
    if first + len(sounding) > len(measured):
        sys.exit("the capture ends before one whole pass: %d of %d notes"
                 % (len(measured) - first, len(sounding)))
    t0 = measured[first][0]
    expected_tick = 0
    cents, start_err, length_err, gaps, starts = [], [], [], [], []
    print("note  want Hz   got Hz  cents  start want/got ms  length want/got ms  gap ms")
    k = first
    for n, (freq, ticks) in enumerate(notes, 1):
        want_start = expected_tick * TICK_MS
        expected_tick += ticks
        if freq <= 18:
            print("%4d  rest %d ticks" % (n, ticks))
            continue
        s, e, got = measured[k]
        gap = s - measured[k - 1][1] if k > first else None
        want_len = ticks * TICK_MS - 10
        c = 1200 * __import__("math").log2(got / freq) if got else float("nan")
        cents.append(abs(c))
        start_err.append(abs((s - t0) - want_start))
        starts.append((want_start, s - t0))
        length_err.append(abs((e - s) - want_len))
        if gap is not None and gap < 200:
            gaps.append(gap)
        print("%4d %7d %8.1f %6.1f %8.1f/%-8d %8.1f/%-8d %s"
              % (n, freq, got, c, want_start, s - t0, want_len, e - s,
                 "" if gap is None else "%d" % gap))
        k += 1
    # The disk driver's own pacing can run its sample clock a little off the wall clock; fit the
    # capture's time scale, and report the starts after it.
    n = len(starts)
    mx = sum(w for w, _ in starts) / n
    my = sum(g for _, g in starts) / n
    slope = sum((w - mx) * (g - my) for w, g in starts) / sum((w - mx) ** 2 for w, _ in starts)
    residual = [abs(g - (my + slope * (w - mx))) for w, g in starts]
    print()
    print("notes measured: %d of %d sounding" % (len(cents), len(sounding)))
    print("capture clock against the tick clock: %.4f" % slope)
    print("start error after that scale: median %.1f ms, worst %.1f ms"
          % (statistics.median(residual), max(residual)))
    print("frequency error: median %.1f cents, worst %.1f cents" % (statistics.median(cents), max(cents)))
    print("start error as captured: median %.1f ms, worst %.1f ms (1 ms resolution)"
          % (statistics.median(start_err), max(start_err)))
    print("length error: median %.1f ms, worst %.1f ms" % (statistics.median(length_err), max(length_err)))
    print("gaps between notes: median %.1f ms, shortest %d ms, longest %d ms"
          % (statistics.median(gaps), min(gaps), max(gaps)))


if __name__ == "__main__":
    main()
