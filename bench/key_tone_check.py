#!/usr/bin/env python3
"""The error of bench/key_tone.py's measure itself: a writer that writes as SDL's disk driver
does (stdio, one 240-sample block every 5 ms, the device closed and opened again between two
sounds) into a FIFO that key_tone.py listens on, a sound at a known CLOCK_MONOTONIC time, a
"key" 11 ms before it. Prints, for each case, what the measure gives and its error in ms.
Usage: bench/key_tone_check.py"""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile
import time

RATE, BLOCK, PERIOD = 48000, 240, 0.00507  # the driver's pace here is a little slow
libc = ctypes.CDLL("libc.so.6")
libc.fopen.restype = ctypes.c_void_p
libc.fopen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.fwrite.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
libc.fclose.argtypes = [ctypes.c_void_p]


def opening(path, blocks, onset_block, onset_offset, silent_tail):
    """One opening of the device; the time its sound's first sample is due, if it has one."""
    out = libc.fopen(path.encode(), b"wb")
    due = None
    start = time.clock_gettime(time.CLOCK_MONOTONIC)
    for k in range(blocks):
        while time.clock_gettime(time.CLOCK_MONOTONIC) < start + k * PERIOD:
            pass
        now = time.clock_gettime(time.CLOCK_MONOTONIC)
        samples = [0.0] * BLOCK
        if onset_block <= k < blocks - silent_tail:
            first = onset_offset if k == onset_block else 0
            samples[first:] = [0.5] * (BLOCK - first)
            if k == onset_block:
                due = now + onset_offset / RATE
        libc.fwrite(struct.pack(f"<{BLOCK}f", *samples), 4, BLOCK, out)
    libc.fclose(out)
    return due


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tool = os.path.join(here, "key_tone.py")
    worst = 0.0
    with tempfile.TemporaryDirectory() as folder:
        for block, offset in ((0, 50), (1, 15), (2, 200), (7, 100)):
            fifo = os.path.join(folder, f"f{block}")
            log = os.path.join(folder, f"log{block}")
            os.mkfifo(fifo)
            with open(log, "w") as out:
                listener = subprocess.Popen([sys.executable, tool, "listen", fifo], stdout=out)
            while "ready" not in open(log).read():
                time.sleep(0.01)
            opening(fifo, 37, 3, 10, 20)  # an earlier sound, silence, the device let go
            time.sleep(0.5)
            due = opening(fifo, 50, block, offset, 0)
            time.sleep(0.2)
            listener.terminate()
            listener.wait()
            key = due - 0.011
            got = subprocess.run([sys.executable, tool, "measure", log, f"{key:.6f}"],
                                 capture_output=True, text=True, check=True).stdout.strip()
            error = float(got) - 11.0
            worst = max(worst, abs(error))
            print(f"sound in block {block} at sample {offset}: {got} ms, error {error:+.2f} ms")
    print(f"largest error {worst:.2f} ms")


if __name__ == "__main__":
    main()
