#!/usr/bin/env python3
"""Reads a PARAMORO_TRACE file and the disk audio driver's capture of the same run, and prints
the present cost, the timer tick's period and jitter, and how the sound matches the tone changes
sent: the silent gaps before each note, and each note's pitch. Standard library only."""
import bisect
import os
import statistics
import sys

# The helpers the sound tests share, in tests/lib.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from speaker_tools import (TICK_NS, TIMER_HZ, changes_only, percentile, read_capture,  # noqa: E402
                           read_trace, steps)

RATE = 48000  # what the backend asks for; the disk driver takes it as it is


def report_presents(presents):
    costs = [c / 1e6 for _, c in presents]
    if not costs:
        print("== presents: none traced")
        return
    steady = costs[1:] or costs  # the first one also builds the renderer's textures
    print(f"== presents: {len(costs)}; first {costs[0]:.2f} ms; after it mean {statistics.mean(steady):.2f} ms, "
          f"median {statistics.median(steady):.2f} ms, p95 {percentile(steady, 95):.2f} ms, max {max(steady):.2f} ms")


def report_ticks(ticks):
    if len(ticks) < 2:
        print("== ticks: none traced")
        return
    starts = [k * TICK_NS + late for k, late in ticks]  # when each routine began, in ns
    late = [l / 1e3 for _, l in ticks]
    first, last = ticks[0][0], ticks[-1][0]
    dropped = (last - first + 1) - len(ticks)
    span = (starts[-1] - starts[0]) / 1e9
    period = (starts[-1] - starts[0]) / (last - first) / 1e6
    intervals = [(b - a) / 1e6 for a, b in zip(starts, starts[1:])]
    print(f"== ticks: {len(ticks)} over {span:.1f} s, {dropped} dropped; mean period {period:.4f} ms "
          f"(PC: {TICK_NS / 1e6:.4f} ms), drift over the run {(period * 1e6 - TICK_NS) * (last - first) / 1e3:.1f} us")
    print(f"   start after the tick's exact time: mean {statistics.mean(late):.0f} us, "
          f"median {statistics.median(late):.0f} us, p99 {percentile(late, 99):.0f} us, max {max(late):.0f} us; "
          f"interval sd {statistics.pstdev(intervals) * 1e3:.0f} us")


def report_sound(speaker, raw_path, audio):
    data = read_capture(raw_path)
    if audio is not None:
        print(f"== sound: {len(data) / RATE:.1f} s captured; fixed latency {audio[1] / 1e6:.1f} ms; "
              f"{audio[0]} tone changes came too late to sound at their exact time")
    peak = max(abs(v) for v in data) if data else 0
    if peak == 0:
        print("   the capture is silent")
        return
    # The backend's square wave is +-0.25: a whole edge moves about 0.15 between two samples after
    # the speaker's filter, the stop step half that, the filter's own decay far less.
    edges = steps(data, 0.03)
    # Bursts of edges are notes; a stretch without edges of 5 ms or more is a silence (the tune's
    # notes are all above 500 Hz; the shuffle's low beeps may split, but only before the tune).
    bursts = []
    for e in edges:
        if bursts and e - bursts[-1][1] < 0.005 * RATE:
            bursts[-1][1] = e
        else:
            bursts.append([e, e])

    # The tune's gaps as sent: NoSound, then the next note's Sound (changes only).
    changes = changes_only(speaker)
    gaps = [(changes[i][0], changes[i + 1][0], changes[i + 1][1])
            for i in range(1, len(changes) - 1)
            if changes[i][1] == 0 and changes[i - 1][1] != 0 and changes[i + 1][1] != 0
            and changes[i + 1][0] - changes[i][0] >= 5e6]
    tones = [(changes[i][0], changes[i + 1][0], changes[i][1]) for i in range(len(changes) - 1) if changes[i][1] != 0]

    if not gaps:
        print("   no notes with a silence before them were sent")
        return
    starts = [b[0] for b in bursts]
    ends = [b[1] for b in bursts]
    nominal = RATE / 1e9  # samples per nanosecond

    def near(position, tolerance):
        j = bisect.bisect_left(starts, position - tolerance)
        return j if j < len(starts) and abs(starts[j] - position) <= tolerance else None

    def tolerance(elapsed_ns):
        # A few milliseconds, and room for a device clock a few per cent off.
        return 0.002 * RATE + 0.03 * elapsed_ns * nominal

    # Tie the trace's clock to the capture where the tune's first notes line up best (the pattern
    # of their lengths is unmistakable), then follow the device's clock from match to match.
    head = gaps[:6]
    best, anchor = -1, None
    for j, candidate in enumerate(starts):
        score = sum(near(candidate + (start - head[0][1]) * nominal, tolerance(start - head[0][1])) is not None
                    for _, start, _ in head)
        if score > best:
            best, anchor = score, j
    matches = []  # (trace ns, capture sample) of the first edge of each note after a gap
    found = []    # (gap as sent in ns, gap in the capture in samples)
    for stop, start, _ in gaps:
        if not matches:
            if abs(start - head[0][1]) > 0:
                continue
            j = anchor
        else:
            (t0, p0), (t1, p1) = matches[0], matches[-1]
            r = (p1 - p0) / (t1 - t0) if t1 - t0 > 1e9 else nominal
            j = near(p1 + (start - t1) * r, tolerance(start - t1))
        if j is None or j == 0:
            continue
        matches.append((start, starts[j]))
        found.append((start - stop, starts[j] - ends[j - 1]))
    if len(matches) < 2:
        print("   the notes could not be found in the capture")
        return
    # The device's clock against the system's: a line through all matched notes.
    mt = statistics.mean(t for t, _ in matches)
    mp = statistics.mean(p for _, p in matches)
    r = sum((t - mt) * (p - mp) for t, p in matches) / sum((t - mt) ** 2 for t, _ in matches)
    residual = [(p - (mp + (t - mt) * r)) / RATE * 1e3 for t, p in matches]
    print(f"   {len(matches)} of {len(gaps)} notes after a silence found; the capture's clock runs "
          f"{100 * (r / nominal - 1):+.3f} % against the system's (the disk driver sleeps between blocks); "
          f"note starts off that line by at most {max(abs(x) for x in residual):.3f} ms")
    # The tune's gaps (NoSound, a 10 ms Delay, the next note), and the longer silences apart.
    for name, chosen in (("10 ms gaps before the notes", [f for f in found if f[0] < 20e6]),
                         ("longer silences", [f for f in found if f[0] >= 20e6])):
        if not chosen:
            continue
        raw = [g / RATE * 1e3 - sent / 1e6 for sent, g in chosen]
        fitted = [g / r / 1e6 - sent / 1e6 for sent, g in chosen]
        print(f"   {name}: {len(chosen)}, sent {statistics.mean(s / 1e6 for s, _ in chosen):.3f} ms on average; "
              f"sound minus sent, at 48 kHz: mean {statistics.mean(raw):+.3f} ms, max |error| {max(map(abs, raw)):.3f} ms; "
              f"on the capture's own clock: mean {statistics.mean(fitted):+.3f} ms, max |error| {max(map(abs, fitted)):.3f} ms")

    # Pitch: count the edges in the middle of each note of 100 ms or more.
    def position(t):
        return mp + (t - mt) * r

    pitch_errors = []
    for begin, end, divisor in tones:
        if end - begin < 100e6:
            continue
        a, b = position(begin + 0.3 * (end - begin)), position(begin + 0.7 * (end - begin))
        lo, hi = bisect.bisect_left(edges, a), bisect.bisect_left(edges, b)
        if hi - lo < 10:
            continue
        measured = (hi - lo - 1) / 2 / ((edges[hi - 1] - edges[lo]) / RATE)
        pitch_errors.append(abs(measured / (TIMER_HZ / divisor) - 1))
    if pitch_errors:
        print(f"   pitch of {len(pitch_errors)} notes of 100 ms or more, at 48 kHz: max error "
              f"{max(pitch_errors) * 100:.3f} %")


def main():
    ticks, speaker, presents, audio, _ = read_trace(sys.argv[1])
    report_presents(presents)
    report_ticks(ticks)
    if len(sys.argv) > 2 and speaker:
        report_sound(speaker, sys.argv[2], audio)


if __name__ == "__main__":
    main()
