#!/bin/sh
# The frame benchmark on x86: host instructions per whole frame and per 68000
# cycle under callgrind, each the difference of two run lengths.
# Then a paced run of the headless runner: its frame rate must stay within
# 59.9-60.1, and the processor time it takes shows that the wait sleeps.
# Usage: run-bench.sh VALGRIND FRAME_BENCH DISC OUTPUT_DIR HEADLESS BIOS_PAD
set -eu
valgrind=$1
bench=$2
disc=$3
out=$4
headless=$5
mkdir -p "$out"
bios_pad=$6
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

mkdir -p "$out/home"
"$bios_pad" /dev/null "$out/home/kelvo.bin" >/dev/null
t0=$(date +%s.%N)
sh -c 'exec "$0" --home "$1" --game "$2" --frames 560' "$headless" "$out/home" "$disc/" \
    >"$out/paced.txt" 2>&1 &
pid=$!
cpu=0
while kill -0 "$pid" 2>/dev/null; do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo "$cpu")
    cpu=$ticks
    sleep 0.2
done
wait "$pid"
t1=$(date +%s.%N)
# The runner's own count: frames and milliseconds from the first frame on.
fps=$(sed -n 's/^kelvo2x-headless: \([0-9]*\) frames in \([0-9]*\) ms.*/\1 \2/p' "$out/paced.txt" |
    awk '{ printf "%.3f", $1 * 1000 / $2 }')
awk -v f="$fps" -v c="$cpu" -v hz="$(getconf CLK_TCK)" -v a="$t0" -v b="$t1" 'BEGIN {
    printf "paced run: %s frames per second; %.2f s of processor time in %.2f s\n", f, c / hz, b - a
    exit !(f >= 59.9 && f <= 60.1)
}' || { echo "paced run: the frame rate is outside 59.9-60.1"; exit 1; }
