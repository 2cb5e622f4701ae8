#!/usr/bin/env bash
# The desktop's capture keys on the real program under Xvfb: Ctrl+F6 and Ctrl+F7 pressed before
# the shuffle and again during the tune, then once more, left running when the run is ended. Each
# WAV is the one ToneTrack renders from the tone changes the run traced, to the sample, and the
# first holds the tune as its table has it; the videos decode, VP9 and Opus, as long as the keys
# said, with every picture the window presented; the screenshot at the match display is the
# picture as seen.
# Usage: desktop_capture.sh <source dir> <build dir>
set -uo pipefail

# shellcheck source=lib/screen.sh
source "$1/tests/lib/screen.sh"
game_folder "$@"
need python3 ffprobe ffmpeg
reference=$build/tests/capture_reference
need_built "$reference"
# The screenshot here is the default one; the sound never comes from the device.
unset PARAMORO_SCREENSHOT
export SDL_AUDIODRIVER=dummy
xvfb_start || exit 1

game_start PARAMORO_TRACE="$work/trace.txt" || exit 1
for reply in y Ann y 1 Bob; do answer "$reply"; done
xdotool key ctrl+F6 ctrl+F7
answer y
# The shuffle, then the match display's ring of hearts and about sixteen seconds of its tune.
for ((try = 0; try < 120; try++)); do
  awk -v share="$(window_share "$heart_cyan")" 'BEGIN { exit !(share > 0.05) }' && break
  sleep 0.25
done
sleep 16
xdotool key ctrl+F5 ctrl+F6 ctrl+F7
sleep 1
xdotool key ctrl+F6 ctrl+F7
sleep 2
kill -TERM "$game_pid"
wait_exit "$game_pid" 30
game_pid=""
[ "$status" = 255 ] || fail "SIGTERM gave exit code $status, not 255"

# One line each, in whatever order the files' threads finish them.
expected=$(sort <<EOF
paramoro: recording the sound to $work/paramoro-0001.wav
paramoro: recording the video to $work/paramoro-0001.webm
paramoro: saved the picture as $work/paramoro-0001.png
paramoro: saved the sound as $work/paramoro-0001.wav
paramoro: saved the video as $work/paramoro-0001.webm
paramoro: recording the sound to $work/paramoro-0002.wav
paramoro: saved the sound as $work/paramoro-0002.wav
paramoro: recording the video to $work/paramoro-0002.webm
paramoro: saved the video as $work/paramoro-0002.webm
EOF
)
[ "$(sort "$work/game.err")" = "$expected" ] || fail "standard error says: $(cat "$work/game.err")"

# ---- The sound: ToneTrack's, from the changes the run made, and the tune's notes.
for n in 1 2; do
  wav=$work/paramoro-000$n.wav
  if "$reference" "$work/trace.txt" "$n" "$work/reference.wav"; then
    cmp -s "$wav" "$work/reference.wav" ||
      fail "$wav is not ToneTrack's from the traced changes: $(cmp "$wav" "$work/reference.wav" 2>&1)"
  else
    fail "no reference for $wav from the trace"
  fi
done
wav=$work/paramoro-0001.wav
PARAMORO_SIM_REFERENCE=$build/tests/web/sim_reference python3 "$src/tests/capture_notes.py" "$wav" 20 ||
  fail "the WAV's notes are not the tune's"

# ---- The videos: both streams, decoded whole, as long as from key to key (the second to the
# run's end).
mapfile -t spans < <(awk '$1 == "video-start" { s = $2 } $1 == "video-end" { print ($2 - s) / 1e9 }' "$work/trace.txt")
[ "${#spans[@]}" = 2 ] || fail "the trace has ${#spans[@]} videos, not 2"
for n in 1 2; do
  video=$work/paramoro-000$n.webm
  streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$video" | sort | paste -sd ' ')
  [ "$streams" = "opus vp9,1280,960" ] || fail "$video has the streams '$streams'"
  # Pictures at their own milliseconds, as decoded: not put on a frame rate's grid.
  errors=$(ffmpeg -v error -i "$video" -fps_mode passthrough -enc_time_base:v 1:1000 -f null - 2>&1)
  [ -z "$errors" ] || fail "$video does not decode cleanly: $errors"
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  awk -v a="$length" -v b="${spans[n - 1]:-0}" 'BEGIN { exit !(a - b < 0.1 && b - a < 0.1) }' ||
    fail "$video lasts $length s, the keys ${spans[n - 1]:-?} s apart"
  # Every picture the window presented meanwhile, and the one in view at the start.
  presents=$(awk -v n="$n" '$1 == "video-start" { on = ++v == n } $1 == "video-end" { on = 0 }
    on && $1 == "present" { c++ } END { print c + 1 }' "$work/trace.txt")
  frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$video")
  [ "$frames" = "$presents" ] || fail "$video has ${frames:-no} pictures, the window presented $presents"
done

# ---- The screenshot as seen, square pixels.
shot=$work/paramoro-0001.png
got=$("$magick" "$shot" -format '%wx%h %x %y' info: 2>/dev/null)
read -r size xres yres <<<"$got"
[ "$size" = 1400x1050 ] || fail "the screenshot is ${size:-missing}, not 1400x1050"
if [ -z "$xres" ] || [ "$xres" != "$yres" ]; then fail "the screenshot's pixels are not square: $got"; fi

finish desktop_capture
