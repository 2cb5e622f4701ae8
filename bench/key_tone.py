#!/usr/bin/env python3
"""Key to tone, from the sound itself, both ends on CLOCK_MONOTONIC (standard library only).

  key_tone.py listen FIFO [RATE]   reads 32-bit float mono samples (SDL's disk audio driver
                                   writing into FIFO) as they come, unbuffered, polled; prints
                                   "ready", then "read SECONDS BYTES" for each read (the time it
                                   returned, the bytes read so far) and "sound SAMPLE" for each
                                   first non-zero sample after a stretch of silence (its index in
                                   all the samples read). Ends on SIGTERM.
  key_tone.py key [KEYSYM]         presses and releases a key (Return) on $DISPLAY through
                                   XTest; prints the time right after the press's XSync returned,
                                   that is once the X server had the event.
  key_tone.py measure LOG KEY [BLOCK [RATE]]
                                   the milliseconds from time KEY to the first sound after it in
                                   listen's LOG, for a device of BLOCK samples a callback (240).

SDL's disk driver writes through stdio, so the samples come in 4096-byte flushes, each made in
the write of the block that fills it. A block's write time is therefore known at each flush, and
between flushes the driver writes one block a period: a line fitted through the flushes of each
opening of the device gives every block's time, and a sample sounds at its block's time plus its
place in the block, as for a device that plays a block from its callback on.
"""
import ctypes
import os
import select
import signal
import struct
import sys
import time

SILENCE_S = 0.05  # this much silence before a sound makes it an onset


def listen(path, rate):
    # Read and write, so that the game letting its device go (a close) is no end of file here,
    # and its opening the device again does not wait for a reader.
    fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    poller = select.poll()
    poller.register(fd, select.POLLIN)
    print("ready", flush=True)
    rest = b""
    total = 0  # bytes read so far
    silent = SILENCE_S * rate  # samples of silence so far; a sound at the very start counts
    last = 0.0
    while True:
        poller.poll()
        now = time.clock_gettime(time.CLOCK_MONOTONIC)
        try:
            data = os.read(fd, 1 << 16)
        except BlockingIOError:
            continue
        if now - last > 0.1:  # the device opened again: its first sample may be the sound
            silent = SILENCE_S * rate
        last = now
        first = (total - len(rest)) // 4  # index of the first whole sample in data
        total += len(data)
        print(f"read {now:.6f} {total}")
        data = rest + data
        whole = len(data) // 4 * 4
        rest = data[whole:]
        for i, (value,) in enumerate(struct.iter_unpack("<f", data[:whole])):
            if value == 0.0:
                silent += 1
                continue
            if silent >= SILENCE_S * rate:
                print(f"sound {first + i}")
            silent = 0
        sys.stdout.flush()


def measure(log, key_time, block, rate):
    reads, sounds = [], []
    for line in open(log):
        word = line.split()
        if word and word[0] == "read":
            reads.append((float(word[1]), int(word[2]) // 4))
        elif word and word[0] == "sound":
            sounds.append(int(word[1]))
    # The openings of the device: a pause of more than 0.1 s between reads ends one.
    sessions, start = [], 0
    for i, (t, _) in enumerate(reads):
        if i > 0 and t - reads[i - 1][0] > 0.1:
            sessions.append(reads[start:i])
            start = i
    sessions.append(reads[start:])
    origin = 0  # samples before this opening
    for session in sessions:
        end = session[-1][1]
        # The flushes of whole buffers (the last read may be the close's flush of a part).
        points = []
        for t, upto in session[:-1] or session:
            points.append(((upto - 1 - origin) // block, t))
        points = points[:10]
        if len(points) >= 2:
            n = len(points)
            mk = sum(k for k, _ in points) / n
            mt = sum(t for _, t in points) / n
            var = sum((k - mk) ** 2 for k, _ in points)
            period = sum((k - mk) * (t - mt) for k, t in points) / var if var else block / rate
        else:
            mk, mt = points[0]
            period = block / rate
        for s in sounds:
            if origin <= s < end:
                k, offset = divmod(s - origin, block)
                at = mt + (k - mk) * period + offset / rate
                if at > key_time:
                    print(f"{(at - key_time) * 1000:.2f}")
                    return
        origin = end
    sys.exit("key_tone: no sound after the key")


def key(keysym):
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("key_tone: cannot open the display")
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym.encode()))
    if code == 0:
        sys.exit(f"key_tone: no key for {keysym}")
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    x11.XSync(display, 0)
    pressed = time.clock_gettime(time.CLOCK_MONOTONIC)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)
    print(f"{pressed:.6f}")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "listen":
        listen(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 48000)
    elif len(sys.argv) >= 4 and sys.argv[1] == "measure":
        block = int(sys.argv[4]) if len(sys.argv) > 4 else 240
        rate = int(sys.argv[5]) if len(sys.argv) > 5 else 48000
        measure(sys.argv[2], float(sys.argv[3]), block, rate)
    elif len(sys.argv) >= 2 and sys.argv[1] == "key":
        key(sys.argv[2] if len(sys.argv) > 2 else "Return")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
