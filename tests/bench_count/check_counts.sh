#!/usr/bin/env bash
# scripts/bench --instructions over loops of every shape whose body costs the
# same: every row's count per iteration must be the same, within 1 %.
set -euo pipefail
bench_script=$1
program=$2
table=$("$bench_script" --instructions --program "$program")
echo "$table"
echo "$table" | awk '
  $1 ~ /\/iterations:[0-9]+$/ { per[$1] = $NF; n++ }
  END {
    if (n != 8) { print "expected 8 counted loops, found " n; exit 1 }
    for (l in per) { if (min == "" || per[l] < min) min = per[l]; if (per[l] > max) max = per[l] }
    if (min <= 0 || max / min > 1.01) { print "counts per iteration differ: " min " to " max; exit 1 }
    print "counts per iteration agree: " min " to " max
  }'
