# shellcheck shell=bash
# Printers for the real program: a FIFO read at a printer's pace, the whole game played through
# to its printout, the window closed as a window manager closes it; sourced by the script tests
# with screen.sh and game.sh, which it brings (a printout is checked against the screenshot of its
# picture). Needs $work; stops unless Python and ImageMagick are there.
#
#   fifo_reader FIFO OUT RATE [STOP]  make FIFO with a one-page pipe (4096 bytes, so that the game
#                     waits for the reader as for a printer's buffer) and read it into OUT, at most
#                     RATE bytes a second (0: as fast as it comes), until STOP bytes (default: the
#                     whole dump); then hold it open, reading nothing. Sets reader_pid; returns
#                     once the reader is there.
#   waiting_bytes OUT the bytes left in that reader's pipe once it has stopped reading
#   file_size FILE    its size in bytes, 0 when it is not there
#   wait_size FILE N SECS   wait until FILE holds at least N bytes; false when it never did
#   play_and_print    the whole game typed ahead, ending with "y" to the print question
#   close_window      send the game's window WM_DELETE_WINDOW, as a window manager's close
#                     button does
#   end_run HOW       end the run by a SIGTERM (signal) or the close button (close) and wait up
#                     to 3 s for it to end; its exit code in $status
#   expected_dump SHOT.png  the printer bytes the game sends for the picture in the screenshot
#   printer_stop      end the reader (also on exit)

# shellcheck source=screen.sh
source "$(dirname "${BASH_SOURCE[0]}")/screen.sh"
reader_pid=""
dump_size=28804
at_exit printer_stop
need python3

fifo_reader() {
  local fifo=$1 out=$2 rate=$3 stop=${4:-$dump_size}
  rm -f "$fifo" "$out" "$out.ready" "$out.waiting"
  mkfifo "$fifo" || return 1
  # Open for reading and writing: the open needs no writer, and a game that has not yet opened
  # the FIFO, or has closed it, is no end of the stream.
  python3 -u -c '
import fcntl, os, struct, sys, termios, time
fifo, out, rate, stop = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
fd = os.open(fifo, os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 4096)
open(out + ".ready", "w").close()
got = 0
# Paced by the clock, so that a busy machine does not slow it down; after a wait for the writer
# it makes up no more than a quarter of a second.
allowance, last = 0.0, time.monotonic()
with open(out, "wb", buffering=0) as sink:
    while got < stop:
        if rate:
            time.sleep(0.05)
            now = time.monotonic()
            allowance = min(allowance + (now - last) * rate, rate / 4)
            last = now
            if allowance < 1:
                continue
        data = os.read(fd, min(stop - got, int(allowance) if rate else 65536))
        sink.write(data)
        got += len(data)
        allowance -= len(data)
while True:
    waiting = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    with open(out + ".waiting.new", "w") as note:
        note.write(str(waiting))
    os.replace(out + ".waiting.new", out + ".waiting")
    time.sleep(0.05)
' "$fifo" "$out" "$rate" "$stop" &
  reader_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$out.ready" ] && return 0
    sleep 0.1
  done
  echo "FAIL: the FIFO reader did not start"
  return 1
}

waiting_bytes() {
  cat "$1.waiting" 2>/dev/null || echo 0
}

file_size() {
  stat -c %s "$1" 2>/dev/null || echo 0
}

wait_size() {
  local file=$1 size=$2 limit=$(($3 * 10)) i
  for ((i = 0; i < limit; i++)); do
    [ "$(file_size "$file")" -ge "$size" ] && return 0
    sleep 0.1
  done
  return 1
}

# The keys wait in the keyboard buffer until each is asked for, the last two ending the match
# display and answering the print question.
play_and_print() {
  answer y
  answer Ann
  answer y
  answer 1
  answer Bob
  answer y
  xdotool type --delay 30 ab
  answer y
}

close_window() {
  local window
  window=$(xdotool search --name '^Paramoro$' | head -n1)
  [ -n "$window" ] || return 1
  python3 -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.client.type = 33  # ClientMessage
event.client.window = window
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XSync(display, 0)
x.XCloseDisplay(display)
' "$window"
}

end_run() {
  if [ "$1" = signal ]; then
    kill -TERM "$game_pid"
  else
    close_window || fail "close: no window to close"
  fi
  wait_exit "$game_pid" 3
  game_pid=""
}

# Each of the 80 strips: the indent, 350 columns of bit image, one a screen column of eight
# pixels read from the bottom up, a white pixel a needle; the leftmost pixel is the top needle.
expected_dump() {
  "${magick:?}" "$1" -depth 8 rgb:- | python3 -c '
import sys
rgb = sys.stdin.buffer.read()
width, height, bottom = 640, 350, 349
assert len(rgb) == width * height * 3, len(rgb)
def white(x, y):
    at = (y * width + x) * 3
    return rgb[at:at + 3] == b"\xff\xff\xff"
out = bytearray(b"\x1b3\x18")
for strip in range(80):
    out += b"\x1b\\\xbb\x00\x1bK\x5e\x01"
    for j in range(bottom + 1):
        out.append(sum(1 << (7 - k) for k in range(8) if white(strip * 8 + k, bottom - j)))
    out += b"\r\n"
out += b"\f"
sys.stdout.buffer.write(out)
'
}

printer_stop() {
  reap "$reader_pid" TERM
  reader_pid=""
}
