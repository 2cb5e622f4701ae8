#!/usr/bin/env bash
# Start-up and memory of several builds (or settings) of the game side by side, in interleaved
# rounds, each run under its own Xvfb as bench/compare.sh runs it: the time from exec to the first
# picture visible (bench/first_picture.py) and, with GAMES=1, the peak RSS (VmHWM) over a whole
# game to the match display and its tune. Prints the median (min-max) of each.
# Usage: bench/startup_measure.sh RUNS 'LABEL=COMMAND' ...   e.g.
#   bench/startup_measure.sh 9 'old=/tmp/old/paramoro' 'new=build/release/paramoro'
#   bench/startup_measure.sh 9 'plain=build/release/paramoro' 'env XCOMPOSEFILE=/dev/null ...'
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
runs=${1:?runs}
shift
[ $# -gt 0 ] || { echo "usage: $0 RUNS 'LABEL=COMMAND'..." >&2; exit 2; }
program=${program:-$src/build/release/paramoro}
# shellcheck source=../tests/lib/game.sh
source "$src/tests/lib/game.sh"
test_dirs "$src" "$src"
scratch
cp "$src/Paramoro.doc" "$work/"
# Readable by a command run as another user (libX11 caches nothing for root).
chmod 755 "$work"
cd "$work"

# Sets ms: from exec of command $@ to the first question's blue in the middle of the screen.
start_timed() {
  rm -f "$work/seen"
  python3 "$here/first_picture.py" 1 20 >"$work/seen" &
  local watcher=$! i t0 t1
  for ((i = 0; i < 500; i++)); do grep -q ready "$work/seen" 2>/dev/null && break; sleep 0.01; done
  t0=$EPOCHREALTIME
  env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$@" >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  wait "$watcher" || true
  t1=$(sed -n 2p "$work/seen")
  ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { if (b == "") print "nan"; else printf "%.1f", (b - a) * 1000 }')
}
peak() { awk '/^VmHWM/ { printf "%.2f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null; }

labels=()
for ((run = 1; run <= runs; run++)); do
  for entry in "$@"; do
    label=${entry%%=*}
    read -ra command <<<"${entry#*=}"
    [ "$run" -gt 1 ] || labels+=("$label")
    xvfb_start
    start_timed "${command[@]}"
    [ "$ms" = nan ] || echo "$ms" >>"$work/start.$label"
    if [ -n "${GAMES:-}" ]; then
      game_window
      rss=0
      sleep 1
      for reply in y Ann y 3 Bob Tom Max Eve Zoe y; do answer "$reply"; done
      for ((i = 0; i < 200; i++)); do rss=$(peak "$game_pid"); sleep 0.1; done
      echo "$rss" >>"$work/rss.$label"
    fi
    reap "$game_pid" TERM
    game_pid=""
    xvfb_stop
  done
  echo "   round $run done" >&2
done

python3 - "$work" "${labels[@]}" <<'PY'
import statistics, sys
work, labels = sys.argv[1], sys.argv[2:]
def summary(name):
    try:
        v = [float(x) for x in open(f"{work}/{name}") if x.strip()]
    except FileNotFoundError:
        return "-", None
    return f"{statistics.median(v):.2f} ({min(v):.2f}-{max(v):.2f}, n={len(v)})", statistics.median(v)
base = {}
print("| Build | Exec to first picture, ms | Peak RSS, MiB |")
print("|---|---|---|")
for label in labels:
    s, sm = summary(f"start.{label}")
    r, rm = summary(f"rss.{label}")
    base.setdefault("s", sm); base.setdefault("r", rm)
    ratio = lambda a, b: f" ×{a / b:.2f}" if a and b else ""
    print(f"| {label} | {s}{ratio(sm, base['s'])} | {r}{ratio(rm, base['r'])} |")
PY
