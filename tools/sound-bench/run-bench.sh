#!/bin/sh
# Runs the busy scene under callgrind and prints host instructions per emulated
# frame (367.5 stereo samples at 22050 Hz) spent in ym2610_update.
# Usage: run-bench.sh VALGRIND SOUND_BENCH OUTPUT_DIR
set -e
valgrind=$1
bench=$2
out=$3
frames=120
target=300000

"$bench" "$frames"
file="$out/callgrind.sound"
"$valgrind" --tool=callgrind --collect-atstart=no --toggle-collect='ym2610_update*' \
    --callgrind-out-file="$file" "$bench" "$frames" >/dev/null 2>&1
total=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
awk -v t="$total" -v n="$frames" 'BEGIN {
    printf "ym2610_update: %d instructions per emulated frame (%.1f per stereo sample)\n",
           t / n, t / n / 367.5
}'
awk -v t="$total" -v n="$frames" -v max="$target" 'BEGIN { exit !(t / n <= max) }' ||
    { echo "above $target per emulated frame"; exit 1; }
