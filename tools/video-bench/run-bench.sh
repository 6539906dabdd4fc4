#!/bin/sh
# Runs both scenes under callgrind and prints host instructions per render_frame
# and per sprite pixel. Usage: run-bench.sh VALGRIND VIDEO_BENCH OUTPUT_DIR
set -e
valgrind=$1
bench=$2
out=$3
frames=10

# Instructions inside the functions matching $2 and, if given, $4 (callees
# included), for scene $1.
count() {
    file="$out/callgrind.$1.$3"
    "$valgrind" --tool=callgrind --collect-atstart=no --toggle-collect="$2" \
        ${4:+--toggle-collect="$4"} \
        --callgrind-out-file="$file" "$bench" "$1" "$frames" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$file"
}

status=0
for scene in heavy typical; do
    "$bench" "$scene" 1 > "$out/$scene.txt"
    cat "$out/$scene.txt"
    opaque=$(awk '/^opaque sprite pixels:/ { print $4 }' "$out/$scene.txt")
    covered=$(awk '/^covered sprite pixels:/ { print $4 }' "$out/$scene.txt")
    frame=$(count "$scene" 'render_frame*' frame)
    # The sprites: sorted into the bands, then drawn band by band.
    sprites=$(count "$scene" 'sort_sprites_into_bands*' sprites 'draw_sprite_band*')
    fix=$(count "$scene" '*draw_fix_cells*' fix)
    awk -v s="$scene" -v n="$frames" -v f="$frame" -v sp="$sprites" -v fx="$fix" \
        -v o="$opaque" -v c="$covered" 'BEGIN {
        printf "%s: per render_frame %d instructions (sprites %d, fix layer %d, rest %d)\n",
               s, f / n, sp / n, fx / n, (f - sp - fx) / n
        printf "%s: sprite drawing %.2f instructions per opaque sprite pixel, %.2f per covered pixel\n",
               s, sp / n / o, sp / n / c
        printf "%s: whole render_frame %.2f instructions per opaque sprite pixel\n", s, f / n / o
    }'
    if [ "$scene" = heavy ]; then
        awk -v n="$frames" -v sp="$sprites" -v o="$opaque" \
            'BEGIN { exit !(sp / n / o <= 6) }' || { echo "heavy: above 6 per pixel"; status=1; }
    else
        awk -v n="$frames" -v f="$frame" 'BEGIN { exit !(f / n <= 700000) }' ||
            { echo "typical: above 700000 per render_frame"; status=1; }
    fi
done
exit $status
