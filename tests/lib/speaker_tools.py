"""What the measurement scripts and the sound tests share: the PC timer's constants and the tune
table, from the C++ that owns them (`sim_reference --facts` of the native build, named by
PARAMORO_SIM_REFERENCE), the PARAMORO_TRACE file, raw float captures, and the speaker's edges in
a capture. Standard library only."""
import array
import json
import os
import subprocess
import sys


def _facts():
    program = os.environ.get("PARAMORO_SIM_REFERENCE")
    if not program:
        sys.exit("set PARAMORO_SIM_REFERENCE to the native build's tests/web/sim_reference")
    run = subprocess.run([program, "--facts"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{program} --facts: {run.stderr.strip() or 'exit ' + str(run.returncode)}")
    return json.loads(run.stdout)


_FACTS = _facts()
TIMER_HZ = _FACTS["timerHz"]
TICK_NS = _FACTS["timerCountsPerTick"] * 1e9 / TIMER_HZ
TICK_MS = TICK_NS / 1e6


def read_trace(path):
    """Ticks (k, lateness), speaker changes (time, divisor), presents (time, cost), the audio
    line (late changes, latency) or None, and the clock line (monotonic ns at time 0) or None."""
    ticks, speaker, presents, audio, clock = [], [], [], None, None
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) != 3:
                continue  # a line of words, such as the presenter the window chose
            kind, a, b = fields[0], int(fields[1]), int(fields[2])
            if kind == "tick":
                ticks.append((a, b))
            elif kind == "speaker":
                speaker.append((a, b))
            elif kind == "present":
                presents.append((a, b))
            elif kind == "audio-late":
                audio = (a, b)
            elif kind == "clock":
                clock = a
    return ticks, speaker, presents, audio, clock


def changes_only(speaker):
    """The speaker's changes: repeated divisors dropped."""
    changes = []
    for t, d in speaker:
        if not changes or changes[-1][1] != d:
            changes.append((t, d))
    return changes


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100 * len(s)))]


def read_capture(path):
    """Raw 32-bit little-endian float samples."""
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def tune_table():
    """The tune as (frequency, ticks) pairs, a frequency of 0 a rest, up to its end marker."""
    return [(f, ticks) for f, ticks in _FACTS["tune"]]


def steps(samples, level, begin=0, end=None):
    """Sample positions (interpolated) where the signal jumps by `level` or more between two
    samples: the speaker's edges, in samples[begin:end]."""
    end = len(samples) if end is None else min(end, len(samples))
    begin = max(begin, 1)
    diff = [abs(samples[i] - samples[i - 1]) for i in range(begin, end)]
    found = []
    i = 1
    n = len(diff)
    while i < n - 1:
        if diff[i] >= level and diff[i] >= diff[i - 1] and diff[i] > diff[i + 1]:
            a, b, c = diff[i - 1], diff[i], diff[i + 1]
            denom = a - 2 * b + c
            shift = 0.5 * (a - c) / denom if denom != 0 else 0.0
            found.append(begin + i + shift - 0.5)
            i += 3
        else:
            i += 1
    return found


def frequency(samples, rate, begin, end):
    """The tone's frequency in samples[begin:end], from its rising zero crossings."""
    crossings = [i for i in range(begin + 1, end) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 2:
        return 0.0

    # Interpolated crossing times, first to last, over the whole cycles between them.
    def t(i):
        x0, x1 = samples[i - 1], samples[i]
        return i - 1 + (-x0 / (x1 - x0) if x1 != x0 else 0)
    return (len(crossings) - 1) * rate / (t(crossings[-1]) - t(crossings[0]))
