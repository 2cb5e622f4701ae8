#!/usr/bin/env bash
# Screenshots of the real program when the current folder cannot take them: into the XDG
# pictures folder, else the home folder; with no folder left, one line says why (for a file that
# could not be written, the system's reason: a full disk, a file size limit) and the game plays
# on.
# Usage: screenshot_folders.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
unset SDL_AUDIODRIVER XDG_PICTURES_DIR XDG_CONFIG_HOME
xvfb_start || exit 1

# Waits up to 5 seconds for standard error to hold a line matching the pattern.
wait_line() {
  local i
  for ((i = 0; i < 50; i++)); do
    grep -q "$1" "$work/game.err" && return 0
    sleep 0.1
  done
  return 1
}

# Each case: the game started in a folder that is then removed, so nothing can be written there.
#   name | HOME | XDG_PICTURES_DIR | where the picture must go ("" for nowhere)
cases=(
  "home without Pictures|$work/home1||$work/home1/paramoro-0001.png"
  "XDG pictures folder|$work/home2|$work/pics|$work/pics/paramoro-0001.png"
  "no home, no pictures folder|$work/a-file/home|$work/a-file/pictures|"
)
mkdir -p "$work/home1" "$work/home2" "$work/pics"
# Nothing, not even a library's cache, can make a home folder under a file.
: >"$work/a-file"
for entry in "${cases[@]}"; do
  IFS='|' read -r name home pictures want <<<"$entry"
  gone=$work/gone
  mkdir -p "$gone"
  cp "$src/Paramoro.doc" "$gone/"
  : >"$work/game.err"
  cd "$gone" || exit 1
  vars=(HOME="$home")
  [ -n "$pictures" ] && vars+=(XDG_PICTURES_DIR="$pictures")
  game_start "${vars[@]}" || { fail "$name: the game did not start"; continue; }
  cd "$work" || exit 1
  # Let the first question reach the window before its folder goes.
  sleep 1
  rm -rf "$gone"
  xdotool key Print
  if [ -n "$want" ]; then
    wait_line "saved the picture" || fail "$name: no line on standard error: $(cat "$work/game.err")"
    grep -qxF "paramoro: saved the picture as $want" "$work/game.err" ||
      fail "$name: $(cat "$work/game.err")"
    [ -s "$want" ] || fail "$name: $want was not written"
  else
    wait_line "cannot save the picture" || fail "$name: no line on standard error: $(cat "$work/game.err")"
    line=$(grep "cannot save the picture" "$work/game.err")
    for folder in "$pictures" "$home/Pictures" "$home"; do
      [[ "$line" == *"$folder: Not a directory"* ]] || fail "$name: '$folder' missing from: $line"
    done
  fi
  # The game plays on: the question still takes its answer, and the farewell ends the run.
  kill -0 "$game_pid" 2>/dev/null || fail "$name: the game ended on the screenshot"
  answer n
  wait_exit "$game_pid" 20
  game_pid=""
  [ "$status" = 1 ] || fail "$name: exit $status after the farewell, not 1"
  [ "$(grep -c . "$work/game.err")" -le 2 ] || fail "$name: more on standard error: $(cat "$work/game.err")"
done

# ---- Folders that take the name but not the picture. Each case: the game started by a wrapper
# in a folder of its own, which is also its home.
#   name | the wrapper's command | the system's reason
real_program=$program
cat >"$work/full-disk" <<'EOF'
#!/bin/sh
# A private mount of a small file system, filled up, as the game's folder.
mount -t tmpfs -o size=256k tmpfs "$HOME" && cp "$DOC" "$HOME/" || exit 97
head -c 1M /dev/zero >"$HOME/fill" 2>/dev/null
cd "$HOME" && exec "$GAME"
EOF
cat >"$work/size-limit" <<'EOF'
#!/bin/sh
# Files of at most one kilobyte, and a write past that an error rather than the game's end.
cp "$DOC" "$HOME/" && cd "$HOME" || exit 97
trap '' XFSZ
ulimit -f 1
exec "$GAME"
EOF
chmod +x "$work/full-disk" "$work/size-limit"
write_cases=("a file size limit|$work/size-limit|File too large")
# A full disk needs a mount of our own: in a user namespace, where the system allows one.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  write_cases+=("a full disk|unshare --user --map-root-user --mount $work/full-disk|No space left on device")
else
  echo "screenshot_folders: no user namespaces here for a full disk of our own; that case is left out"
fi
for entry in "${write_cases[@]}"; do
  IFS='|' read -r name wrapper reason <<<"$entry"
  folder=$work/own
  rm -rf "$folder"
  mkdir -p "$folder"
  : >"$work/game.err"
  cd "$work" || exit 1
  # game_start runs $program with the variables given: here the wrapper, which starts the game.
  echo "exec $wrapper" >"$work/start"
  program="$work/start"
  chmod +x "$work/start"
  if ! game_start HOME="$folder" DOC="$src/Paramoro.doc" GAME="$real_program"; then
    fail "$name: the game did not start"
    program=$real_program
    continue
  fi
  program=$real_program
  # The window may show before the game takes keys (slower under the sanitizers): the first
  # question's blue on the display first.
  for ((try = 0; try < 80; try++)); do
    awk -v share="$(window_share 0,0,170)" 'BEGIN { exit !(share > 0.5) }' && break
    sleep 0.25
  done
  xdotool key Print
  wait_line "cannot save the picture" || fail "$name: no line on standard error: $(cat "$work/game.err")"
  cannot="the file cannot be written: $reason"
  # The current folder is shown as "FOLDER/", the home folder as "FOLDER".
  want="paramoro: cannot save the picture ($folder/: $cannot; $folder/Pictures: No such file or directory; $folder: $cannot)"
  grep -qxF "$want" "$work/game.err" || fail "$name: '$(cat "$work/game.err")', not '$want'"
  [ -z "$(ls "$folder"/paramoro-*.png 2>/dev/null)" ] || fail "$name: a picture file was left behind"
  kill -0 "$game_pid" 2>/dev/null || fail "$name: the game ended on the screenshot"
  answer n
  wait_exit "$game_pid" 20
  game_pid=""
  [ "$status" = 1 ] || fail "$name: exit $status after the farewell, not 1"
done

finish screenshot_folders
