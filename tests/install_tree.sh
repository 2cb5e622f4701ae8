#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: exactly the expected files, a valid desktop entry and
# AppStream metainfo, icons of their sizes with the SVG showing the same heart, and the installed
# game, started from another folder, finding its document there and showing its icon.
# Usage: install_tree.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
need xprop desktop-file-validate appstreamcli python3
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }

id=io.github.paramoro.Paramoro
sizes=(16 22 24 32 48 64 128 256)
expected=(games/paramoro games/paramoro-print share/games/paramoro/Paramoro.doc
          share/man/man6/paramoro.6 share/man/man6/paramoro-print.6
          "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
          share/icons/hicolor/scalable/apps/paramoro.svg
          share/doc/paramoro/LICENSE share/doc/paramoro/credits.md share/doc/paramoro/desktop.md
          share/doc/paramoro/printing.md share/doc/paramoro/faithfulness.md)
for side in "${sizes[@]}"; do expected+=("share/icons/hicolor/${side}x${side}/apps/paramoro.png"); done
got=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$got"))"
for program in paramoro paramoro-print; do
  [ -x "$prefix/games/$program" ] || fail "games/$program is not executable"
done
cmp -s "$src/Paramoro.doc" "$prefix/share/games/paramoro/Paramoro.doc" || fail "the document differs"

out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=Game;.*' "$prefix/share/applications/$id.desktop" || fail "the desktop entry is no game"
grep -qx 'Terminal=false' "$prefix/share/applications/$id.desktop" || fail "the desktop entry wants a terminal"
out=$(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"
if command -v man >/dev/null; then
  for page in paramoro paramoro-print; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
      "$prefix/share/man/man6/$page.6" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man page $page: $out"
  done
fi

# Icons: each PNG square at its size with a transparent corner; the SVG, rendered at 256,
# covers the same heart as the 256-pixel PNG.
for side in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${side}x${side}/apps/paramoro.png
  info=$("$magick" "$png" -format '%wx%h %[channels] %[pixel:p{0,0}]' info: 2>&1)
  case "$info" in "${side}x${side} srgba "*"srgba(0,0,0,0)"* | "${side}x${side} rgba "*"none"*) ;;
    *) fail "icon $side: $info" ;; esac
done
if command -v rsvg-convert >/dev/null; then
  rsvg-convert -w 256 -h 256 "$prefix/share/icons/hicolor/scalable/apps/paramoro.svg" -o "$work/svg.png"
  "$magick" "$work/svg.png" -depth 8 rgba:"$work/svg.rgba"
  "$magick" "$prefix/share/icons/hicolor/256x256/apps/paramoro.png" -depth 8 rgba:"$work/png.rgba"
  python3 - "$work/svg.rgba" "$work/png.rgba" <<'PY' || fail "the SVG and the 256-pixel PNG show different hearts"
import sys
a, b = (open(p, "rb").read()[3::4] for p in sys.argv[1:3])
both = sum(1 for x, y in zip(a, b) if x > 127 and y > 127)
either = sum(1 for x, y in zip(a, b) if x > 127 or y > 127)
print(f"SVG and PNG hearts overlap {both / either:.3f}")
sys.exit(0 if either and both / either > 0.97 else 1)
PY
else
  echo "rsvg-convert is missing: the SVG is not compared with the PNG"
fi

# The installed game from a folder without the document: the first question, not the farewell.
elsewhere=$work/elsewhere
mkdir -p "$elsewhere" "$work/home"
cd "$elsewhere" || exit 1
unset SDL_AUDIODRIVER
xvfb_start || exit 1
program=$prefix/games/paramoro
game_start HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS=/nonexistent ||
  exit 1
if shot_taken paramoro-0001.png 5; then
  got=$(picture_colours paramoro-0001.png)
  [ "$got" = "$first_question" ] || fail "the installed game shows colours $got, not the first question's"
else
  fail "no screenshot of the installed game"
fi
! grep -q "Paramoro.doc" "$work/game.err" || fail "the installed game says: $(cat "$work/game.err")"

# The window's icon (_NET_WM_ICON: width, height, then ARGB words) is the 64-pixel PNG.
window=$(xdotool search --name '^Paramoro$' | head -n1)
xprop -id "$window" -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON >"$work/icon.txt" 2>&1
"$magick" "$prefix/share/icons/hicolor/64x64/apps/paramoro.png" -depth 8 rgba:"$work/icon.rgba"
python3 - "$work/icon.txt" "$work/icon.rgba" <<'PY' || fail "the window's icon is not the 64-pixel icon: $(head -c 200 "$work/icon.txt")"
import re, sys
words = [int(w) for w in re.findall(r"\d+", open(sys.argv[1]).read().split("=", 1)[-1])]
rgba = open(sys.argv[2], "rb").read()
if words[:2] != [64, 64]:
    sys.exit(1)
argb = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
        for i in range(0, len(rgba), 4)]
sys.exit(0 if words[2:2 + 64 * 64] == argb else 1)
PY
game_stop

finish install_tree
