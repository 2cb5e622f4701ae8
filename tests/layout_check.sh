#!/usr/bin/env bash
# The game's folders use only the platform's headers and the standard library: no SDL, no POSIX,
# no threads. The platform's core (everything but the backends' own folders) uses no SDL, device,
# thread, libpng, cairo or CUPS header, so that every backend can link it. Fails with the
# offending lines.
set -u
src="$1/src"
pattern='^\s*#\s*include\s*[<"](SDL|SDL2/|unistd\.h|pthread\.h|thread>|mutex>|condition_variable>|future>|sys/|fcntl\.h|signal\.h|poll\.h|termios\.h|dlfcn\.h|cairo|png\.h|zlib\.h)'
hits=$(grep -rnE "$pattern" "$src/game" "$src/pairing" "$src/music" "$src/print" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Includes outside src/platform that the game must not use:"
  echo "$hits"
  exit 1
fi
# Includes between the game's folders and the platform go through platform/ only.
hits=$(grep -rnE '^\s*#\s*include\s*"' "$src/game" "$src/pairing" "$src/music" "$src/print" |
       grep -vE '"(game|pairing|music|print|platform)/' )
if [ -n "$hits" ]; then
  echo "Includes from outside the source tree's folders:"
  echo "$hits"
  exit 1
fi
# game/ calls pairing/, music/ and print/; of game/ they borrow only the text cursor, so that
# no include leads back up into the game's state.
hits=$(grep -rnE '^\s*#\s*include\s*"game/' "$src/pairing" "$src/music" "$src/print" |
       grep -v '"game/TextInput.h"')
if [ -n "$hits" ]; then
  echo "Includes of game/ from the folders it calls:"
  echo "$hits"
  exit 1
fi
# The core reads regular files (fcntl.h, unistd.h, sys/stat.h) and guards the tick vector with a
# mutex, which a single-threaded build keeps as a no-op; nothing else of the system.
core=("$src"/platform/*.h "$src"/platform/*.cpp "$src/platform/graphics" "$src/platform/escp"
      "$src/platform/sim")
core_pattern='^\s*#\s*include\s*[<"](SDL|SDL2/|pthread\.h|thread>|condition_variable>|future>|semaphore>|stop_token>|sys/(ioctl|socket|poll|select|mman)\.h|linux/|poll\.h|termios\.h|signal\.h|dlfcn\.h|cairo|cups/|png\.h|zlib\.h|emscripten)'
hits=$(grep -rnE "$core_pattern" "${core[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Includes in the platform's core that belong to a backend:"
  echo "$hits"
  exit 1
fi
hits=$(grep -rnE '^\s*#\s*include\s*"platform/(sdl|printer|web)/' "${core[@]}" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "The platform's core includes a backend:"
  echo "$hits"
  exit 1
fi
echo "layout: the game's folders include only platform/ and the standard library; the core no backend"
