#!/usr/bin/env python3
"""The tune through a sound server, measured (pulse_measure.sh beside it runs it).

  pulse_analyze.py record SOURCE CAPTURE.raw STAMPS.txt
      Records SOURCE (the null sink's monitor) with parec (48 kHz float, mono) until SIGTERM; after
      each block read, writes "BYTES_SO_FAR MONOTONIC_NS" to STAMPS.txt.
  pulse_analyze.py report --trace T --capture C --stamps S --server-log L --log-lines N
                          --until NS --server-info I [--server NAME] [--check]
      Reports underruns, dropouts, onsets, gaps and the tone-change-to-sound delay.
PARAMORO_SIM_REFERENCE names the native build's tests/web/sim_reference, which tells the timer's
rate and the tune table.

Standard library only."""
import argparse
import bisect
import os
import re
import signal
import statistics
import subprocess
import sys
import time

from speaker_tools import (TICK_NS, TIMER_HZ, changes_only, frequency, percentile, read_capture,
                           read_trace, tune_table)

RATE = 48000
# The recorder's latency: longer than the game's, so that the game's stream, not the recorder,
# sets how often the server wakes.
RECORD_LATENCY_MS = 30


def record(source, raw_path, stamps_path):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    parec = subprocess.Popen(
        ["parec", f"--device={source}", "--format=float32le", f"--rate={RATE}",
         "--channels=1", f"--latency-msec={RECORD_LATENCY_MS}", "--stream-name=measure"],
        stdout=subprocess.PIPE)
    total = 0
    try:
        with open(raw_path, "wb") as raw, open(stamps_path, "w") as stamps:
            fd = parec.stdout.fileno()
            while not stop:
                try:
                    block = os.read(fd, 1 << 16)
                except InterruptedError:
                    continue
                now = time.monotonic_ns()
                if not block:
                    break
                raw.write(block)
                total += len(block)
                stamps.write(f"{total} {now}\n")
                if total == len(block):
                    stamps.flush()  # the caller waits for this: recording has begun
    finally:
        parec.terminate()
        parec.wait()


def parse_server_info(path):
    """From repeated `pactl list sink-inputs` and `pactl list sinks` dumps: the game's stream name,
    its buffer and sink latencies in microseconds, and the sink's configured latency."""
    name, buffer_us, sink_us, configured_us = None, [], [], []
    block, kind = {}, None

    def flush():
        nonlocal name
        if kind == "input" and block.get("application.process.binary") == '"paramoro"':
            name = block.get("media.name", '""').strip('"')
            if "Buffer Latency" in block:
                buffer_us.append(int(block["Buffer Latency"].split()[0]))
                sink_us.append(int(block["Sink Latency"].split()[0]))
        if kind == "sink" and "Latency" in block:
            m = re.search(r"configured (\d+)", block["Latency"])
            if m:
                configured_us.append(int(m.group(1)))

    with open(path) as f:
        for line in f:
            if line.startswith(("Sink Input #", "Sink #")):
                flush()
                block, kind = {}, "input" if line.startswith("Sink Input") else "sink"
                continue
            key, sep, value = line.strip().partition(" = " if " = " in line else ": ")
            if sep:
                block[key] = value
    flush()
    return name, buffer_us, sink_us, configured_us


def underruns(log_path, lines):
    """The server's complaints that a playback stream ran dry, in the first `lines` lines of its
    log (PulseAudio: "Implicit underrun of 'NAME'", PipeWire: "[NAME]: UNDERFLOW")."""
    pattern = re.compile(r"Implicit underrun of|UNDERFLOW")
    found = []
    with open(log_path, errors="replace") as f:
        for n, line in enumerate(f):
            if n >= lines:
                break
            if pattern.search(line):
                found.append(line.strip())
    return found


class RenderClock:
    """When each sample of the capture reached the recorder, on the monotonic clock. The sink's
    pace is its own (PulseAudio's null sink runs some hundred ppm fast): a line through the
    earliest arrivals relative to the sample count gives it, then per second of capture the
    earliest arrival on that line (a block the recorder read at once) gives the offset, followed
    from second to second. Blocks that arrived after `until` are left out: once the game's stream
    is gone, the sink renders further ahead."""

    def __init__(self, stamps_path, until, window=RATE):
        self.window = window
        stamps = []
        with open(stamps_path) as f:
            for line in f:
                size, at = line.split()
                if int(at) > until:
                    break
                stamps.append((int(size) // 4, int(at)))
        self.period = 1e9 / RATE
        for _ in range(2):  # the second pass measures against the sink's own pace
            lowest = {}
            for end, at in stamps:
                value = at - end * self.period
                k = end // window
                if k not in lowest or value < lowest[k][0]:
                    lowest[k] = (value, end)
            self.offset = {k: v for k, (v, _) in lowest.items()}
            if len(lowest) > 2:
                xs = [e for _, e in lowest.values()]
                ys = [v + e * self.period for v, e in lowest.values()]
                mx, my = statistics.mean(xs), statistics.mean(ys)
                self.period = (sum((x - mx) * (y - my) for x, y in zip(xs, ys))
                               / sum((x - mx) ** 2 for x in xs))
        self.keys = sorted(self.offset)

    def at(self, index):
        """Monotonic nanoseconds of capture sample `index` (fractional), between the offsets of
        the seconds around it."""
        centre = index / self.window - 0.5
        j = bisect.bisect_right(self.keys, centre)
        if j == 0 or j == len(self.keys):
            offset = self.offset[self.keys[min(j, len(self.keys) - 1)]]
        else:
            k0, k1 = self.keys[j - 1], self.keys[j]
            w = (centre - k0) / (k1 - k0)
            offset = self.offset[k0] * (1 - w) + self.offset[k1] * w
        return offset + index * self.period

    def index(self, t, size):
        """The capture sample at monotonic time t."""
        lo, hi = 0, size
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.at(mid) <= t:
                lo = mid
            else:
                hi = mid
        return lo

    def drift_ppm(self):
        return (self.period * RATE / 1e9 - 1) * 1e6


def tune_notes(changes, table):
    """The notes sent, (start ns, stop ns, divisor), from where they follow the table's opening."""
    head = [f for f, _ in table if f > 18][:6]
    notes = [(changes[i][0], changes[i + 1][0], changes[i][1])
             for i in range(len(changes) - 1) if changes[i][1] != 0]
    for k in range(len(notes) - len(head) + 1):
        if all(abs(TIMER_HZ / notes[k + n][2] / head[n] - 1) < 0.01 for n in range(len(head))):
            return notes[k:]
    return []


def table_spans(table):
    """The table's sounding notes in order, each with the ticks from its start to the next one's
    (a rest adds its ticks to the note before it)."""
    spans = []
    for f, n in table:
        if f > 18:
            spans.append([f, n])
        elif spans:
            spans[-1][1] += n
    if spans and table[0][0] <= 18:
        spans[-1][1] += table[0][1]
    return spans


def loud_starts(capture, level):
    """Capture milliseconds at which sound starts after 5 ms or more of quiet."""
    block = RATE // 1000
    starts, quiet = [], 5
    for b in range(0, len(capture) - block, block):
        loud = max(map(abs, capture[b:b + block])) >= level
        if loud and quiet >= 5:
            starts.append(b // block)
        quiet = 0 if loud else quiet + 1
    return starts


def crossing(capture, i, level):
    """Where |x| crosses `level` between samples i - 1 and i, interpolated."""
    a, b = abs(capture[i - 1]), abs(capture[i])
    return i - 1 + (level - a) / (b - a) if b != a else float(i)


def onset(capture, level, begin, end, quiet):
    """The first rise of |x| through `level` in [begin, end) after `quiet` samples below it."""
    run = 0
    for i in range(max(begin - quiet, 1), min(end, len(capture))):
        if abs(capture[i]) >= level:
            if run >= quiet and i >= begin:
                return crossing(capture, i, level)
            run = 0
        else:
            run += 1
    return None


def stop_before(capture, level, i, limit):
    """The last fall of |x| through `level` before sample i, looking back `limit` samples."""
    for j in range(int(i) - 1, max(int(i) - limit, 1), -1):
        if abs(capture[j - 1]) >= level > abs(capture[j]):
            return crossing(capture, j, level)
    return None


def quiet_runs(capture, level, begin, end, shortest):
    """Runs of `shortest` samples or more below `level` in magnitude, in [begin, end)."""
    runs = []
    step = max(1, shortest // 2)  # any such run holds a whole aligned block of this size
    c = begin
    while c + step <= end:
        if max(map(abs, capture[c:c + step])) < level:
            i, j = c, c + step
            while i > begin and abs(capture[i - 1]) < level:
                i -= 1
            while j < end and abs(capture[j]) < level:
                j += 1
            if j - i >= shortest:
                runs.append((i, j))
            c = j + 1
        else:
            c += step
    return runs


def summary(values, digits=3):
    v = sorted(values)
    return f"median {statistics.median(v):.{digits}f}, min {v[0]:.{digits}f}, max {v[-1]:.{digits}f} ms"


def report(args):
    parser = argparse.ArgumentParser(prog="pulse_analyze.py report")
    for name in ("--trace", "--capture", "--stamps", "--server-log", "--server-info"):
        parser.add_argument(name, required=True)
    parser.add_argument("--log-lines", type=int, required=True)
    parser.add_argument("--until", type=int, required=True, help="monotonic ns the game was stopped")
    parser.add_argument("--server", default="pulseaudio")
    parser.add_argument("--check", action="store_true")
    a = parser.parse_args(args)
    failures = []

    ticks, speaker, _, audio, clock = read_trace(a.trace)
    stream, buffer_us, sink_us, configured_us = parse_server_info(a.server_info)
    capture = read_capture(a.capture)
    table = tune_table()
    render = RenderClock(a.stamps, a.until)
    print(f"== {a.server}: {len(capture) / RATE:.1f} s captured from the null sink's monitor "
          f"(its clock {render.drift_ppm():+.0f} ppm against the system's); the game's stream: "
          f"{stream or 'not seen'}")

    dry = underruns(a.server_log, a.log_lines)
    print(f"   underruns in the server's log while the game played: {len(dry)}")
    for line in dry[:5]:
        print(f"     {line}")
    if dry:
        failures.append(f"{len(dry)} underruns")
    if audio is not None:
        print(f"   fixed latency {audio[1] / 1e6:.2f} ms; tone changes too late to sound at their "
              f"exact time: {audio[0]}")

    changes = changes_only(speaker)
    # The last changes before the run was ended may never have reached the sink.
    notes = [n for n in tune_notes(changes, table) if n[1] < speaker[-1][0] - 300e6]
    peak = max(map(abs, capture)) if capture else 0
    if len(notes) < 8 or peak == 0:
        print("FAIL: the tune was not sent, or the capture is silent")
        return 1
    # Half the height of the step a note starts or stops with; the square wave's full edges are
    # twice that, the speaker filter's slow tail far less.
    level = 0.2 * peak
    gap_before = [notes[k][0] - notes[k - 1][1] if k else 1e9 for k in range(len(notes))]
    after_quiet = [k for k in range(len(notes)) if gap_before[k] >= 5e6]

    # Tie the trace to the capture: the offset at which the most opening notes line up.
    heard = sorted(render.at(ms * RATE // 1000) for ms in loud_starts(capture, level))

    def near(t, tolerance):
        j = bisect.bisect_left(heard, t - tolerance)
        return j < len(heard) and heard[j] <= t + tolerance

    opening = [notes[k][0] for k in after_quiet[:10]]
    best, offset = 0, None
    for h in heard:
        d = h - opening[0]
        score = sum(near(t + d, 3e6) for t in opening)
        if score > best:
            best, offset = score, d
    if best < 3:
        print("FAIL: the tune's opening was not found in the capture")
        return 1

    # Each note after a silence: where it starts in the capture, near where the offset puts it.
    window, quiet = int(0.004 * RATE), int(0.002 * RATE)
    found = {}  # note -> capture position of its start
    expected = 0
    for k in after_quiet:
        guess = render.index(notes[k][0] + offset, len(capture))
        if guess + window >= len(capture):
            break
        expected += 1
        x = onset(capture, level, guess - window, guess + window, quiet)
        if x is not None:
            found[k] = x
    print(f"   notes after a silence: {len(found)} of {expected} found in the capture")
    if len(found) < max(8, 0.98 * expected):
        failures.append(f"only {len(found)} of {expected} notes heard")
    if len(found) < 2:
        print("FAIL: " + "; ".join(failures))
        return 1

    # Note starts against the changes as sent, and against the tick schedule (10 ms into the
    # tick whose routine sent it).
    delay = {k: render.at(x) - notes[k][0] for k, x in found.items()}
    middle = statistics.median(delay.values())
    sent_error = [(d - middle) / 1e6 for d in delay.values()]
    worst = max(map(abs, sent_error))
    print(f"   note starts against the changes sent (about their median): max |error| {worst:.3f} ms")
    if worst > 1:
        failures.append(f"a note start {worst:.3f} ms off the change sent")
    tick_times = sorted((k * TICK_NS + late, k) for k, late in ticks)
    scheduled = {}
    for k in found:
        j = bisect.bisect_right(tick_times, (notes[k][0], float("inf"))) - 1
        if j >= 0:
            scheduled[k] = render.at(found[k]) - (tick_times[j][1] * TICK_NS + 10e6)
    if scheduled:
        middle = statistics.median(scheduled.values())
        err = sorted(abs(v - middle) / 1e6 for v in scheduled.values())
        print(f"   note starts against the tick schedule (about their median): max |error| "
              f"{err[-1]:.3f} ms, p99 {percentile(err, 99):.3f} ms, {sum(e <= 1 for e in err)} of "
              f"{len(err)} within 1 ms")

    # The tune table: each note's pitch, and the ticks from its start to the next note's.
    spans = table_spans(table)
    pitch_off, span_error, checked = 0, [], 0
    for k, x in found.items():
        want, n_ticks = spans[k % len(spans)]
        length = (notes[k][1] - notes[k][0]) * RATE / 1e9
        f = frequency(capture, RATE, int(x + 0.002 * RATE), int(x + min(length, 0.05 * RATE)))
        checked += 1
        if abs(f / want - 1) > 0.01:
            pitch_off += 1
        if k + 1 in found:
            span_error.append((render.at(found[k + 1]) - render.at(x)) / 1e6 - n_ticks * TICK_NS / 1e6)
    line = f"   against the tune table: {pitch_off} of {checked} notes off pitch by over 1 %"
    if span_error:
        line += (f"; start to next start minus the table's ticks: max |error| "
                 f"{max(map(abs, span_error)):.3f} ms over {len(span_error)} notes")
    print(line)
    if pitch_off:
        failures.append(f"{pitch_off} notes off pitch")

    # The gaps before the notes: from the previous note's stop to this one's start.
    sent, heard_gap = [], []
    for k, x in found.items():
        if gap_before[k] <= 20e6:
            stop = stop_before(capture, level, x - quiet, int(0.02 * RATE))
            if stop is not None:
                sent.append(gap_before[k] / 1e6)
                heard_gap.append((x - stop) / RATE * 1e3)
    if heard_gap:
        diff = [h - s_ for h, s_ in zip(heard_gap, sent)]
        worst = max(map(abs, diff))
        print(f"   gaps before the notes: {len(heard_gap)}; sent {summary(sent)}; heard "
              f"{summary(heard_gap)}; heard minus sent: max |error| {worst:.3f} ms")
        if worst > 1:
            at = [x for k, x in found.items() if gap_before[k] <= 20e6]
            bad = at[max(range(len(diff)), key=lambda i: abs(diff[i]))] if len(at) == len(diff) else None
            failures.append(f"a gap {worst:.3f} ms off" +
                            (f" (the note at {bad / RATE:.3f} s into the capture)" if bad else ""))

    # Dropouts: quiet inside a note, from 1 ms after its start to 1 ms before its stop.
    drops = []
    for k, x in found.items():
        length = (notes[k][1] - notes[k][0]) * RATE / 1e9
        lo, hi = int(x + 0.001 * RATE), min(int(x + length - 0.001 * RATE), len(capture))
        drops += [(k, i, j) for i, j in quiet_runs(capture, 0.02 * peak, lo, hi, RATE // 4000)]
    print(f"   dropouts (0.25 ms or more of quiet inside a note): {len(drops)}")
    for k, i, j in drops[:5]:
        print(f"     note {k} at {i / RATE:.3f} s of the capture: {(j - i) / RATE * 1e3:.2f} ms")
    if drops:
        failures.append(f"{len(drops)} dropouts")

    # The delay from a tone change (backend time of the call) to its sound.
    if clock is not None:
        to_monitor = [(d - clock) / 1e6 for d in delay.values()]
        ahead = statistics.median(configured_us) / 1e3 if configured_us else 0.0
        print(f"   delay from a tone change to its sound reaching the sink's monitor: {summary(to_monitor, 2)}")
        print(f"     with the sink's configured latency ({ahead:.2f} ms, how far it renders ahead of "
              f"playing): {statistics.median(to_monitor) + ahead:.1f} ms until the sink plays it")
        # From the last key the game read (the last answer's Enter) to the sound of the tone it
        # set off: the shuffle's first beep, its first loud sample in the capture.
        keys = [int(line.split()[1]) for line in open(a.trace) if line.startswith("key ")]
        tone = next((t for t, d in changes if keys and d != 0 and t >= keys[-1]), None)
        if tone is not None:
            j = render.index(keys[-1] + clock, len(capture))
            while j < len(capture) and abs(capture[j]) < level:
                j += 1
            if j < len(capture):
                heard = (render.at(j) - keys[-1] - clock) / 1e6 + ahead
                print(f"   the last key to its tone: {(tone - keys[-1]) / 1e6:.2f} ms in the game, "
                      f"{heard:.2f} ms until the sink plays it")
    else:
        print("   the trace has no clock line: the delay is not measured against the capture")
    # The game's own stream holds far more than the delay: it is written again at each change.
    if audio is not None and buffer_us and any(buffer_us) and stream != "Speaker":
        total = [(b + s_) / 1e3 for b, s_ in zip(buffer_us, sink_us)]
        print(f"   the server's latency for the stream (buffer + sink), {len(total)} readings: "
              f"{summary(total, 2)}; with the fixed latency, a rougher estimate of the delay: "
              f"{audio[1] / 1e6 + statistics.median(total):.1f} ms")

    if failures:
        print(("FAIL: " if a.check else "problems: ") + "; ".join(failures))
    return 1 if a.check and failures else 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    if len(sys.argv) > 1 and sys.argv[1] == "report":
        sys.exit(report(sys.argv[2:]))
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
