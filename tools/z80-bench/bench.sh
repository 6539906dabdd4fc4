#!/bin/sh
# Z80 benchmark: host instructions per T-state (callgrind, counting z80_run only)
# and emulated MHz, on the exerciser and on the sound-driver loop.
# usage: bench.sh BENCH_TOOL ZEXDOC DRIVER_BIN OUT_DIR
set -eu
tool=$1 zexdoc=$2 driver=$3 out=$4
mkdir -p "$out"
status=0
measure() {
    name=$1 kind=$2 file=$3 native=$4 counted=$5
    echo "== $name"
    "$tool" "$kind" "$file" "$native" | grep -E 'T-states|seconds|MHz'
    cg="$out/callgrind.$name"
    valgrind --tool=callgrind --callgrind-out-file="$cg" --toggle-collect='z80_run*' \
        "$tool" "$kind" "$file" "$counted" > "$out/$name.txt" 2> "$out/$name.err"
    tstates=$(sed -n 's/^T-states: //p' "$out/$name.txt")
    ir=$(sed -n 's/^summary: //p;s/^totals: //p' "$cg" | head -n 1)
    ratio=$(awk -v i="$ir" -v t="$tstates" 'BEGIN { printf "%.3f", i / t }')
    echo "host instructions: $ir for $tstates T-states"
    echo "host instructions per T-state: $ratio"
    if awk -v r="$ratio" 'BEGIN { exit !(r > 3.0) }'; then
        echo "above the target of 3"
        status=1
    fi
}
if [ -f "$zexdoc" ]; then
    measure zexdoc zex "$zexdoc" 4000000000 200000000
else
    echo "zexdoc absent ($zexdoc): skipped"
fi
measure driver driver "$driver" 2000000000 100000000
exit $status
