#!/usr/bin/env bash
# The Debian package from end to end, on a machine it may change: ./package (build with the unit
# tests, lintian), `apt install` of the .deb, the installed game started from a home folder under
# Xvfb (the first question, not the farewell, in a window of the class that the desktop entry's
# StartupWMClass names), then `apt purge` and nothing of it left. Lintian's findings are those
# ./package kept from its lintian run.
# Usage: tests/package/check.sh [OUTPUT_FOLDER]   (needs root or sudo; takes a few minutes)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
out=$(realpath -m "${1:-build/package}")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# shellcheck source=../lib/game.sh
source "$root/tests/lib/game.sh"
# shellcheck source=../lib/screen.sh
source "$root/tests/lib/screen.sh"
seconds() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f s", b - a }'; }

# A machine that has the game installed keeps it: the check would replace and then purge it.
if dpkg-query -W -f='${Status}' paramoro 2>/dev/null | grep -q 'installed$\|config-files'; then
  echo "SKIP: paramoro is installed here; remove it to run the package check"
  exit 0
fi

echo "== build and lintian"
began=$(seconds)
./package "$out" >"$out.log" 2>&1 || { tail -n 40 "$out.log"; echo "FAIL: ./package"; exit 1; }
echo "built in $(took "$began"): $(grep -o '[0-9]*% tests passed.*' "$out.log" | tail -n1)"
version=$(dpkg-parsechangelog -S Version)
deb=$(ls "$out"/paramoro_"${version}"_*.deb)
echo "lintian: $(grep -c '^E:' "$out/lintian.txt") errors, $(grep -c '^W:' "$out/lintian.txt") warnings"
grep -E '^(E|W|I|P):' "$out/lintian.txt"
! grep -q '^E:' "$out/lintian.txt" || fail "lintian reports errors"

# Whatever the package brings that is not here yet must be gone again after the purge.
new_paths=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\.||; s|/$||' | grep . |
  while read -r p; do [ -e "$p" ] || [ -L "$p" ] || echo "$p"; done)

echo "== apt install"
began=$(seconds)
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log"; echo "FAIL: apt install"; exit 1; }
echo "installed in $(took "$began")"
files=$(dpkg -L paramoro)
for f in /usr/games/paramoro /usr/games/paramoro-print /usr/games/paramoro-render \
         /usr/share/games/paramoro/Paramoro.doc /usr/share/man/man6/paramoro.6.gz \
         /usr/share/man/man6/paramoro-print.6.gz /usr/share/man/man6/paramoro-render.6.gz \
         /usr/share/applications/io.github.paramoro.Paramoro.desktop \
         /usr/share/metainfo/io.github.paramoro.Paramoro.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/paramoro.png \
         /usr/share/icons/hicolor/scalable/apps/paramoro.svg /usr/share/doc/paramoro/copyright \
         /usr/share/games/paramoro/screenshots/{match,question,shuffle}.png; do
  grep -qx "$f" <<<"$files" || fail "the package lacks $f"
  [ -e "$f" ] || fail "$f is not installed"
done
[ "$(/usr/games/paramoro --version)" = "paramoro $version" ] || fail "--version: $(/usr/games/paramoro --version)"

echo "== the installed game from a home folder"
scratch
home=$work/home
mkdir -p "$home"
(
  trap game_stop EXIT
  cd "$home" || exit 1
  program=/usr/games/paramoro
  unset SDL_AUDIODRIVER SDL_VIDEO_X11_WMCLASS SDL_VIDEO_WAYLAND_WMCLASS
  xvfb_start || exit 1
  game_start HOME="$home" PARAMORO_SCREENSHOT=exact || exit 1
  shot_taken "$home/paramoro-0001.png" 5
  got=$(picture_colours "$home/paramoro-0001.png")
  [ "$got" = "$first_question" ] || fail_now "from the home folder the game shows $got"
  ! grep -q Paramoro.doc "$work/game.err" || fail_now "$(cat "$work/game.err")"
  startup=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/io.github.paramoro.Paramoro.desktop)
  class=$(xprop -id "$(xdotool search --name '^Paramoro$' | head -n1)" -notype WM_CLASS 2>&1)
  [ "$class" = "WM_CLASS = \"$startup\", \"$startup\"" ] ||
    fail_now "the window's $class, the desktop entry's StartupWMClass '$startup'"
  answer n
  wait_exit "$game_pid" 20
  game_pid=""
  [ "$status" = 1 ] || fail_now "exit $status after the farewell"
  game_stop
  echo "started from $home: the first question in a window of class $startup, then the farewell on 'n' (exit 1)"
) || failures=$((failures + 1))

echo "== apt remove, then purge"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq paramoro >"$out/remove.log" 2>&1 ||
  fail "apt remove: $(cat "$out/remove.log")"
left=$(while read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done <<<"$files")
[ -z "$left" ] || fail "apt remove left files: $left"
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq paramoro >>"$out/remove.log" 2>&1
left=$(while read -r p; do [ -e "$p" ] || [ -L "$p" ] && echo "$p"; done <<<"$new_paths")
[ -z "$left" ] || fail "left after purge: $left"
! dpkg-query -W -f='${Status}' paramoro 2>/dev/null | grep -q 'installed$\|config-files' ||
  fail "dpkg still knows paramoro: $(dpkg-query -W -f='${Status}' paramoro)"
echo "removed: none of the $(wc -l <<<"$new_paths") files and folders the package brought is left"

finish "package check"
