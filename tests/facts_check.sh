#!/usr/bin/env bash
# Every fact once across the languages: the page's JavaScript and the measurement scripts state
# none of the facts that the C++ owns (the screen's size, the inputs and their modifier bits, the
# queues' sizes, the paper, the screenshots' names, the timer's rate, the tune) and read no C++
# source for them; the page has them from its module (PageFacts.cpp), the scripts from
# `sim_reference --facts`. Fails with the offending lines.
# Usage: facts_check.sh <source dir> [build dir]
set -u
src=$1
page=("$src"/web/*.js "$src"/web/*.html "$src"/src/platform/web/*.js)
scripts=("$src"/bench/*.py "$src"/bench/*.mjs "$src"/tests/web/*.mjs "$src"/tests/lib/*.py)
callers=("$src"/bench/*.sh "$src"/tests/lib/*.sh "$src"/tests/pulse_faults.sh)
status=0
# What the lines must not say, in which files: pattern (grep -E), then the fact's name.
check() {
  local pattern=$1 fact=$2
  shift 2
  local hits
  hits=$(grep -nE "$pattern" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "FAIL: $fact, retyped:"
    echo "$hits"
    status=1
  fi
}
check '\b640\b|\b350\b' "the screen's size" "${page[@]}"
check 'kind !== [0-9]|kind: [0-9]|(Key|Break|Stop): [0-9]' "the input kinds" "${page[@]}"
check '(Shift|Ctrl|Alt|NumLock|Repeat): [0-9]' "the modifier bits" "${page[@]}"
check 'length >= [0-9]' "the key queue's length" "${page[@]}"
check 'stringToUTF8\([^)]*, [0-9]+\)' "the key code's room" "${page[@]}"
check '\b(720|216)\b|0\.0142|\* 8\.5|\* 11\b' "the paper's geometry" "${page[@]}"
check '\b9999\b|paramoro-\$\{|padStart\([0-9]' "the screenshots' names" "${page[@]}"
check '\b1193182\b|\b65536\b' "the timer's rate" "${page[@]}" "${scripts[@]}"
check 'src/[A-Za-z_/]+\.(cpp|h)\b|Tune = \\?\{' "a C++ source read" "${scripts[@]}" "${callers[@]}"
check '\(TimerHz - 1\) /' "the tune player's divisor" "${scripts[@]}"
[ $status = 0 ] && echo "facts_check: the page and the scripts retype none of the C++'s facts"
exit $status
