#!/bin/sh
# Host instructions per emulated frame of CD audio: a 44.1 kHz stereo
# 128 kbit/s MP3 decoded at half rate through cdda_fill, and libmad's own part.
# Usage: run-bench.sh VALGRIND CDDA_BENCH OUTPUT_DIR
set -e
valgrind=$1
bench=$2
out=$3
frames=600
limit=280000

mkdir -p "$out/track"
# Music-like content: a chord and pink noise, different on each side.
sox -V1 -n -r 44100 -c 2 -b 16 "$out/track.wav" \
    synth 12 pinknoise vol 0.25 synth 12 sine mix 220 sine mix 330 sine mix 440 vol 0.9
lame --quiet -b 128 "$out/track.wav" "$out/track/02.mp3"

"$bench" "$out/track" "$frames" > "$out/plain.txt"

# Instructions inside the functions matching $1 (callees included).
count() {
    file="$out/callgrind.$2"
    "$valgrind" --tool=callgrind --collect-atstart=no --toggle-collect="$1" \
        --callgrind-out-file="$file" "$bench" "$out/track" "$frames" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$file"
}

fill=$(count 'cdda_fill*' fill)
decode=$(count 'mad_frame_decode' decode)
synth=$(count 'mad_synth_frame' synth)
awk -v n="$frames" -v f="$fill" -v d="$decode" -v s="$synth" -v limit="$limit" 'BEGIN {
    printf "cdda_fill: %d instructions per emulated frame (367.5 samples at 22050 Hz)\n", f / n
    printf "  libmad: %d (frame decoding %d, half-rate synthesis %d); glue, copy and mixing: %d\n",
           (d + s) / n, d / n, s / n, (f - d - s) / n
    if (f / n > limit) { printf "above %d per frame\n", limit; exit 1 }
}'
