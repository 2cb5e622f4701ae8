#!/usr/bin/env bash
# The game's folders use only the platform's headers and the standard library: no SDL, no POSIX,
# no threads. Fails with the offending lines.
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
echo "layout: the game's folders include only platform/ and the standard library"
