#!/usr/bin/env python3
"""The figures of bench/capture_measure.sh: the median CPU with and without the video, and the
timer ticks' lateness over the same ticks of the tune in both (those between the video's start
and end in the trace, and as many from the same tick after the last key without it), with the
tone changes the sound device got too late.

usage: capture_analyze.py WORK ROUNDS SECONDS   (WORK: the measurement's folder)
Standard library only."""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from speaker_tools import percentile  # noqa: E402


def read(path):
    """Trace lines in order, as (kind, a, b)."""
    lines = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[1].lstrip("-").isdigit():
                lines.append((fields[0], int(fields[1]), int(fields[2])))
    return lines


def after_last_key(lines):
    last = max(i for i, l in enumerate(lines) if l[0] == "key")
    return next(l[1] for l in lines[last:] if l[0] == "tick")


def video_window(lines):
    """The ticks (k) the video was recording through: from the first after its start to the last
    before its end."""
    begin = next(i for i, l in enumerate(lines) if l[0] == "video-start")
    end = next(i for i, l in enumerate(lines) if l[0] == "video-end")
    ks = [l[1] for l in lines[begin:end] if l[0] == "tick"]
    return ks[0], ks[-1]


def main():
    work, rounds, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    for mode in ("none", "video"):
        with open(os.path.join(work, f"cpu-{mode}.txt")) as f:
            cpu = [float(v) for v in f.read().split()]
        print(f"== CPU over {seconds} s of the tune, {mode}: median {statistics.median(cpu):.1f} % "
              f"of one core (rounds: {', '.join(f'{v:.1f}' for v in cpu)})")
    late = {"none": [], "video": []}
    audio = {"none": [], "video": []}
    for n in range(1, rounds + 1):
        video = read(os.path.join(work, f"trace-video-{n}.txt"))
        first, last = video_window(video)
        start = first - after_last_key(video)
        for mode in ("none", "video"):
            lines = video if mode == "video" else read(os.path.join(work, f"trace-none-{n}.txt"))
            k0 = after_last_key(lines) + start
            k1 = k0 + (last - first)
            late[mode] += [l[2] / 1e3 for l in lines if l[0] == "tick" and k0 <= l[1] <= k1]
            audio[mode] += [l[1] for l in lines if l[0] == "audio-late"]
    for mode in ("none", "video"):
        v = late[mode]
        print(f"== tick lateness, {mode}: {len(v)} ticks; median {statistics.median(v):.0f} us, "
              f"p99 {percentile(v, 99):.0f} us, max {max(v):.0f} us; over 1 ms: "
              f"{sum(1 for x in v if x > 1000)}, over 5 ms: {sum(1 for x in v if x > 5000)}; "
              f"tone changes late at the sound device: {sum(audio[mode])}")


if __name__ == "__main__":
    main()
