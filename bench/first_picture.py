#!/usr/bin/env python3
"""Waits until the pixel at the middle of the X screen ($DISPLAY) turns an EGA colour. Prints
"ready" once it is watching (start the program then, so that this one's own start-up is not
counted), then the wall-clock time the colour showed, in seconds since the epoch. Polls every
millisecond through Xlib (ctypes, standard library only). Usage: first_picture.py COLOUR
[SECONDS]: COLOUR is an EGA colour number (1 blue, 5 magenta); gives up after SECONDS (20)."""
import ctypes
import sys
import time


def main():
    colour = int(sys.argv[1])
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    # The low three bits are blue, green and red at two thirds; a 6-bit DAC gives 168, not 170.
    want = [170 if colour & bit else 0 for bit in (4, 2, 1)]
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("first_picture: cannot open the display")
    root = x11.XDefaultRootWindow(display)
    cx, cy = x11.XDisplayWidth(display, 0) // 2, x11.XDisplayHeight(display, 0) // 2
    z_pixmap, all_planes = 2, 0xFFFFFFFF
    print("ready", flush=True)
    deadline = time.time() + limit
    while time.time() < deadline:
        image = x11.XGetImage(display, root, cx, cy, 1, 1, all_planes, z_pixmap)
        if image:
            pixel = x11.XGetPixel(image, 0, 0)
            x11.XDestroyImage(image)
            r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
            if all(abs(got - w) <= 8 for got, w in zip((r, g, b), want)):
                print(f"{time.time():.6f}")
                return
        time.sleep(0.001)
    sys.exit("first_picture: no such picture in time")


if __name__ == "__main__":
    main()
