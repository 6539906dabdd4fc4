#!/bin/sh
# The frame benchmark on x86: host instructions per whole frame and per 68000
# cycle under callgrind, each the difference of two run lengths.
# Usage: run-bench.sh VALGRIND FRAME_BENCH DISC OUTPUT_DIR
set -eu
valgrind=$1
bench=$2
disc=$3
out=$4
count() {
    "$valgrind" --tool=callgrind --callgrind-out-file="$out/callgrind.$1.$2" "$bench" "$disc" "$1" "$2" \
        >"$out/run.$1.$2" 2>/dev/null
    awk '/^(summary|totals):/ { print $2; exit }' "$out/callgrind.$1.$2"
}
cycles() { sed -n 's/^cycles: //p' "$out/run.$1.$2"; }
a=$(count frame 10)
b=$(count frame 40)
awk -v a="$a" -v b="$b" 'BEGIN { printf "frame benchmark: %d host instructions per whole frame\n", (b - a) / 30 }'
a=$(count m68k 10)
b=$(count m68k 40)
awk -v a="$a" -v b="$b" -v c="$(cycles m68k 10)" -v d="$(cycles m68k 40)" \
    'BEGIN { printf "frame benchmark: %.3f host instructions per 68000 cycle\n", (b - a) / (d - c) }'
