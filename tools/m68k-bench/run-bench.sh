#!/bin/sh
# The 68000 benchmark: emulated MHz by wall clock, then host instructions per
# emulated cycle under callgrind. Fails when the count is above the target.
set -eu
bench=$1
program=$2
target=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" "$program" 158400
valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
  --toggle-collect=bench_emulate "$bench" "$program" 26400 >"$work/run.txt" 2>"$work/valgrind.txt"
cycles=$(sed -n 's/^emulated cycles: //p' "$work/run.txt")
instructions=$(sed -n 's/^totals: //p;s/^summary: //p' "$work/cg.out" | head -n 1)
awk -v i="$instructions" -v c="$cycles" -v t="$target" 'BEGIN {
  r = i / c
  printf "callgrind: %d host instructions for %d emulated cycles: %.3f per cycle (target %s)\n", i, c, r, t
  exit (r <= t) ? 0 : 1
}'
