#!/usr/bin/env bash
# The layers keep to their own: the game's folders use only the core's headers and the standard
# library (no SDL, no POSIX, no threads, no backend); pairing/, music/ and print/ nothing of game/;
# the platform's core (everything but the backends' folders: sim/, sdl/, printer/, web/, and the
# video files' video/) no SDL, device, thread, libpng, cairo, CUPS or FFmpeg header and no backend's, so that every backend can link
# it; the graphics library nothing of the platform but the screen; nothing under platform/ the
# game's. Fails with the offending lines.
set -u
src="$1/src"
pattern='^\s*#\s*include\s*[<"](SDL|SDL2/|unistd\.h|pthread\.h|thread>|mutex>|condition_variable>|future>|sys/|fcntl\.h|signal\.h|poll\.h|termios\.h|dlfcn\.h|cairo|libav|png\.h|zlib\.h)'
hits=$(grep -rnE "$pattern" "$src/game" "$src/pairing" "$src/music" "$src/print" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Includes outside src/platform that the game must not use:"
  echo "$hits"
  exit 1
fi
# Includes between the game's folders and the platform go through the core's headers only.
hits=$(grep -rnE '^\s*#\s*include\s*"' "$src/game" "$src/pairing" "$src/music" "$src/print" |
       grep -vE '"(game|pairing|music|print|platform)/' )
if [ -n "$hits" ]; then
  echo "Includes from outside the source tree's folders:"
  echo "$hits"
  exit 1
fi
backends='platform/(sim|sdl|printer|web|video)/'
hits=$(grep -rnE "^\s*#\s*include\s*\"$backends" "$src/game" "$src/pairing" "$src/music" "$src/print")
if [ -n "$hits" ]; then
  echo "Includes of a backend from the game's folders:"
  echo "$hits"
  exit 1
fi
# game/ calls pairing/, music/ and print/, which are handed what they use: no include leads back
# up into the game.
hits=$(grep -rnE '^\s*#\s*include\s*"game/' "$src/pairing" "$src/music" "$src/print")
if [ -n "$hits" ]; then
  echo "Includes of game/ from the folders it calls:"
  echo "$hits"
  exit 1
fi
# The core reads regular files (fcntl.h, unistd.h, sys/stat.h) and guards the tick vector with a
# mutex, which a single-threaded build keeps as a no-op; nothing else of the system.
core=("$src"/platform/*.h "$src"/platform/*.cpp "$src/platform/graphics" "$src/platform/escp")
core_pattern='^\s*#\s*include\s*[<"](SDL|SDL2/|pthread\.h|thread>|condition_variable>|future>|semaphore>|stop_token>|sys/(ioctl|socket|poll|select|mman)\.h|linux/|poll\.h|termios\.h|signal\.h|dlfcn\.h|cairo|cups/|libav|png\.h|zlib\.h|emscripten)'
hits=$(grep -rnE "$core_pattern" "${core[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Includes in the platform's core that belong to a backend:"
  echo "$hits"
  exit 1
fi
hits=$(grep -rnE "^\s*#\s*include\s*\"$backends" "${core[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "The platform's core includes a backend:"
  echo "$hits"
  exit 1
fi
# Where the program was started from (/proc) is the desktop's question (sdl/DesktopFolders.h).
hits=$(grep -rn '"/proc/' "${core[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "The platform's core reads the desktop's /proc:"
  echo "$hits"
  exit 1
fi
# The graphics library draws into memory and knows no machine: of the platform, only the screen.
hits=$(grep -rnE '^\s*#\s*include\s*"platform/' "$src/platform/graphics" |
       grep -vE '"platform/(graphics/|Screen\.h")')
if [ -n "$hits" ]; then
  echo "The graphics library includes more of the platform than the screen:"
  echo "$hits"
  exit 1
fi
# The game is above every part of the platform: only an entry (src/main.cpp, src/web_main.cpp)
# starts it.
hits=$(grep -rnE '^\s*#\s*include\s*"(game|pairing|music|print)/' "$src/platform")
if [ -n "$hits" ]; then
  echo "Includes of the game from the platform:"
  echo "$hits"
  exit 1
fi
echo "layout: the game's folders include only the core and the standard library, pairing/, music/"
echo "and print/ nothing of game/; the core no backend; graphics/ only the screen; the platform"
echo "nothing of the game"
