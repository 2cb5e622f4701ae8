#!/usr/bin/env bash
# Builds of the game side by side through real sound servers: bench/pulse_measure.sh for each
# program and server in interleaved rounds, then the medians of what it reports: the game's CPU
# and wakes, the server's CPU, the delay from a tone change until the sink plays it, changes too
# late for their time, the worst gap error, the last answer's key to its tone as the sink plays
# it (the device taken back for it), and whether every check passed.
# Usage: bench/server_compare.sh BUILD ROUNDS SECONDS PROGRAM...   (SERVERS="pulseaudio pipewire"
# by default; BUILD gives the files and the analysis for every program)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
rounds=$2
seconds=$3
shift 3
servers=${SERVERS:-pulseaudio pipewire}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for ((round = 1; round <= rounds; round++)); do
  for server in $servers; do
    for p in "$@"; do
      report=$(KEEP=1 CHECK=1 SERVER=$server PROGRAM=$p bash "$here/pulse_measure.sh" "$build" \
        "$seconds" 2>&1) && passed=yes || passed=no
      # A run that failed keeps its files (the capture, the trace, the server's log) to look at.
      kept=$(sed -n 's/^kept //p' <<<"$report")
      if [ "$passed" = yes ]; then
        [ -z "$kept" ] || rm -rf "$kept"
      else
        echo "$p through $server failed: $(grep -E '^(FAIL|problems)' <<<"$report"); its files: $kept" >&2
      fi
      awk -v p="$p" -v s="$server" -v ok="$passed" '
        /configured latency.*until the sink plays it/ {
          for (i = 1; i <= NF; i++) if ($i == "ms" && $(i + 1) == "until") d = $(i - 1) }
        /too late to sound/ { late = $NF }
        /the last key to its tone/ { key = $(NF - 6) }
        /heard minus sent: max/ { gap = $(NF - 1) }
        /while the tune played/ { for (i = 1; i <= NF; i++) { if ($i == "game") cpu = $(i + 1)
          if ($i == "woken") w = $(i + 1); if ($i == "server") srv = $(i + 1) } }
        END { printf "%s %s %s %s %s %s %s %s %s %s\n", p, s, cpu, w, srv, d, late, gap, key, ok }' \
        <<<"$report" | tee -a "$out"
    done
  done
done

echo
echo "medians over $rounds rounds of $seconds s (program, server: game % of a core, its wakes a second,"
echo "server % of a core, change to sink ms, late changes, worst gap error ms, key to tone ms;"
echo "runs that passed every check)"
python3 - "$out" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) < 10:
        continue
    rows.setdefault((f[0], f[1]), []).append(f[2:])
for (p, s), runs in rows.items():
    med = [statistics.median(float(r[i]) for r in runs) for i in range(7)]
    ok = sum(r[7] == "yes" for r in runs)
    print(f"{p} {s}: {med[0]:.3f} %, {med[1]:.1f}/s, server {med[2]:.3f} %, {med[3]:.1f} ms, "
          f"late {med[4]:.0f}, gap {med[5]:.3f} ms, key to tone {med[6]:.2f} ms; "
          f"{ok}/{len(runs)} passed")
PY
