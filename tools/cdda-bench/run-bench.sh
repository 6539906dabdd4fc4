#!/bin/sh
# Host instructions per emulated frame of CD audio through cdda_fill: a 44.1
# kHz stereo track as a 128 kbit/s MP3 (decoded at half rate; libmad's own
# part shown), as raw disc samples, as FLAC and as Ogg Vorbis. FLAC and Ogg
# must cost no more than the MP3 path.
# Usage: run-bench.sh VALGRIND CDDA_BENCH OUTPUT_DIR
set -e
valgrind=$1
bench=$2
out=$3
frames=600
limit=280000

mkdir -p "$out/mp3" "$out/flac" "$out/ogg"
# Music-like content: a chord and pink noise, different on each side.
sox -V1 -n -r 44100 -c 2 -b 16 "$out/track.wav" \
    synth 12 pinknoise vol 0.25 synth 12 sine mix 220 sine mix 330 sine mix 440 vol 0.9
lame --quiet -b 128 "$out/track.wav" "$out/mp3/02.mp3"
flac --silent -f -o "$out/flac/02.flac" "$out/track.wav"
oggenc --quiet -o "$out/ogg/02.ogg" "$out/track.wav"
sox -V1 "$out/track.wav" -t raw -e signed-integer -b 16 -L "$out/track.raw"

"$bench" "$out/mp3" "$frames" > "$out/plain.txt"

# Instructions inside the functions matching $1 (callees included) of a run
# with the arguments after $2.
count() {
    pattern=$1
    file="$out/callgrind.$2"
    shift 2
    "$valgrind" --tool=callgrind --collect-atstart=no --toggle-collect="$pattern" \
        --callgrind-out-file="$file" "$bench" "$@" "$frames" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$file"
}

fill=$(count 'cdda_fill*' fill "$out/mp3")
decode=$(count 'mad_frame_decode' decode "$out/mp3")
synth=$(count 'mad_synth_frame' synth "$out/mp3")
raw=$(count 'cdda_fill*' raw --raw "$out/track.raw")
flac=$(count 'cdda_fill*' flac "$out/flac")
ogg=$(count 'cdda_fill*' ogg "$out/ogg")
awk -v n="$frames" -v f="$fill" -v d="$decode" -v s="$synth" -v limit="$limit" \
    -v raw="$raw" -v flac="$flac" -v ogg="$ogg" 'BEGIN {
    printf "cdda_fill: %d instructions per emulated frame (367.5 samples at 22050 Hz)\n", f / n
    printf "  libmad: %d (frame decoding %d, half-rate synthesis %d); glue, copy and mixing: %d\n",
           (d + s) / n, d / n, s / n, (f - d - s) / n
    printf "cdda_fill, raw disc track: %d instructions per emulated frame\n", raw / n
    printf "cdda_fill, FLAC track: %d instructions per emulated frame\n", flac / n
    printf "cdda_fill, Ogg Vorbis track: %d instructions per emulated frame\n", ogg / n
    bad = 0
    if (f / n > limit) { printf "MP3 above %d per frame\n", limit; bad = 1 }
    if (flac > f) { printf "FLAC above the MP3 path\n"; bad = 1 }
    if (ogg > f) { printf "Ogg Vorbis above the MP3 path\n"; bad = 1 }
    exit bad
}'
