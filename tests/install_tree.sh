#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: exactly the expected files, a valid desktop entry and
# AppStream metainfo whose screenshots are the installed ones, icons of their sizes with the SVG
# showing the same heart, and the installed game, started from another folder, finding its
# document there, showing its icon, its window's class the one the desktop entry names; the
# installed paramoro-render finding the document as well.
# Usage: install_tree.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
need xprop desktop-file-validate appstreamcli python3 ffprobe
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { echo "FAIL: cmake --install: $(cat "$work/install.log")"; exit 1; }

id=io.github.paramoro.Paramoro
sizes=(16 22 24 32 48 64 128 256)
expected=(games/paramoro games/paramoro-print games/paramoro-render share/games/paramoro/Paramoro.doc
          share/man/man6/paramoro.6 share/man/man6/paramoro-print.6 share/man/man6/paramoro-render.6
          "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
          share/icons/hicolor/scalable/apps/paramoro.svg
          share/doc/paramoro/LICENSE share/doc/paramoro/credits.md share/doc/paramoro/desktop.md
          share/doc/paramoro/printing.md share/doc/paramoro/faithfulness.md
          share/doc/paramoro/capture.md share/doc/paramoro/recording.md)
shots=(match question shuffle)
for shot in "${shots[@]}"; do expected+=("share/games/paramoro/screenshots/$shot.png"); done
for side in "${sizes[@]}"; do expected+=("share/icons/hicolor/${side}x${side}/apps/paramoro.png"); done
got=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$got" = "$want" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$got"))"
for program in paramoro paramoro-print paramoro-render; do
  [ -x "$prefix/games/$program" ] || fail "games/$program is not executable"
done
cmp -s "$src/Paramoro.doc" "$prefix/share/games/paramoro/Paramoro.doc" || fail "the document differs"

out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=Game;.*' "$prefix/share/applications/$id.desktop" || fail "the desktop entry is no game"
grep -qx 'Terminal=false' "$prefix/share/applications/$id.desktop" || fail "the desktop entry wants a terminal"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

# The metainfo's screenshots, by the last part of their web address: each one installed, at the
# size the metainfo gives, the match display first; its newest release the program's version.
named=$(python3 - "$metainfo" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for shot in root.iter("screenshot"):
    image = shot.find("image")
    print(shot.get("type", "-"), image.text.rsplit("/", 1)[-1], image.get("width"), image.get("height"))
print("release", root.find("releases/release").get("version"))
PY
)
want="default match.png 1400 1050
- question.png 1400 1050
- shuffle.png 1400 1050
release $("$prefix/games/paramoro" --version | sed 's/^paramoro //')"
[ "$named" = "$want" ] || fail "the metainfo names:
$named
not:
$want"
# Each picture in the page's own colours (the blends at the sharp scale's seams are small): the
# last question, the match display, and the shuffle's flash, a colour of neither the page nor
# the screen around it.
main_colours() {
  local all
  all=$("$magick" "$1" -format '%[fx:w*h]' info:)
  "$magick" "$1" -depth 8 -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *( *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)).*/\1 \2,\3,\4/p' |
    awk -v all="$all" '$1 >= all * 0.004 { print $2 }' | sort | paste -sd ' '
}
for shot in "${shots[@]}"; do
  file=$prefix/share/games/paramoro/screenshots/$shot.png
  size=$("$magick" "$file" -format '%wx%h' info: 2>&1)
  [ "$size" = 1400x1050 ] || fail "screenshot $shot is $size"
  got=$(main_colours "$file")
  case "$shot" in
    match) [ "$got" = "$match_frame" ] || fail "the match display's screenshot shows $got" ;;
    question) [ "$got" = "$first_question" ] || fail "the question's screenshot shows $got" ;;
    shuffle)
      flash=$(tr ' ' '\n' <<<"$got" | grep -vx '170,0,0\|255,255,255')
      if [ "$(wc -w <<<"$got")" != 3 ] || [ "$(wc -w <<<"$flash")" != 1 ] ||
        [ "$flash" = 0,0,170 ] || [ "$flash" = 0,0,0 ]; then
        fail "the shuffle's screenshot shows $got"
      fi
      ;;
  esac
done
if command -v man >/dev/null; then
  for page in paramoro paramoro-print paramoro-render; do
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
# SDL's own choice of window class, which these would override.
unset SDL_AUDIODRIVER SDL_VIDEO_X11_WMCLASS SDL_VIDEO_WAYLAND_WMCLASS
xvfb_start || exit 1
program=$prefix/games/paramoro
# The page's own pixels in the screenshot, to read its colours.
game_start HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS=/nonexistent \
  PARAMORO_SCREENSHOT=exact || exit 1
if shot_taken paramoro-0001.png 5; then
  got=$(picture_colours paramoro-0001.png)
  [ "$got" = "$first_question" ] || fail "the installed game shows colours $got, not the first question's"
else
  fail "no screenshot of the installed game"
fi
! grep -q "Paramoro.doc" "$work/game.err" || fail "the installed game says: $(cat "$work/game.err")"

window=$(xdotool search --name '^Paramoro$' | head -n1)
# A dock ties the window to its launcher by the class (both of WM_CLASS's names) that the entry's
# StartupWMClass gives.
startup=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$id.desktop")
class=$(xprop -id "$window" -notype WM_CLASS 2>&1)
if [ -z "$startup" ] || [ "$class" != "WM_CLASS = \"$startup\", \"$startup\"" ]; then
  fail "the window's $class, the desktop entry's StartupWMClass '$startup'"
fi

# The window's icon (_NET_WM_ICON: width, height, then ARGB words) is the 64-pixel PNG.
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

# The installed paramoro-render, in the same folder, finds the document too: a girl's "n" and the
# farewell, five seconds of video.
printf 'paramoro-recording 1\nstart 10:00:00.000000000\n0 0 n\n0 0 %%0D\nend 5100\n' >"$work/no.rec"
if "$prefix/games/paramoro-render" "$work/no.rec" "$work/no.webm" >"$work/render.out" 2>&1; then
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/no.webm" 2>&1)
  awk -v s="$length" 'BEGIN { exit !(s > 4.9 && s < 5.3) }' || fail "the installed paramoro-render's video lasts $length s"
else
  fail "the installed paramoro-render: $(cat "$work/render.out")"
fi

finish install_tree
