#!/bin/sh
# Host instructions per emulated frame of CD audio through cdda_fill: a 44.1
# kHz stereo track as a 128 kbit/s MP3 and as Ogg Vorbis (both decoded at half
# rate; the libraries' own parts shown), as raw disc samples and as FLAC. FLAC
# and Ogg must cost no more than the MP3 path.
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
# with the arguments after $2. With a second pattern in $1 (space apart),
# collection is toggled again inside the functions matching it: what the
# first ones do outside the second ones.
count() {
    toggles=""
    set -f
    for pattern in $1; do toggles="$toggles --toggle-collect=$pattern"; done
    file="$out/callgrind.$2"
    shift 2
    # shellcheck disable=SC2086 # one option per pattern
    "$valgrind" --tool=callgrind --collect-atstart=no $toggles \
        --callgrind-out-file="$file" "$bench" "$@" "$frames" >/dev/null 2>&1
    set +f
    awk '/^(summary|totals):/ { print $2; exit }' "$file"
}

fill=$(count 'cdda_fill*' fill "$out/mp3")
decode=$(count 'mad_frame_decode' decode "$out/mp3")
synth=$(count 'mad_synth_frame' synth "$out/mp3")
raw=$(count 'cdda_fill*' raw --raw "$out/track.raw")
flac=$(count 'cdda_fill*' flac "$out/flac")
ogg=$(count 'cdda_fill*' ogg "$out/ogg")
# What is not the decoders' own: outside libFLAC's frame decoding, outside
# Tremor's ov_read (its decoding and its 16-bit conversion).
flacglue=$(count 'cdda_fill* FLAC__stream_decoder_process_single' flacglue "$out/flac")
oggglue=$(count 'cdda_fill* ov_read' oggglue "$out/ogg")
awk -v n="$frames" -v f="$fill" -v d="$decode" -v s="$synth" -v limit="$limit" \
    -v raw="$raw" -v flac="$flac" -v ogg="$ogg" -v fg="$flacglue" -v og="$oggglue" 'BEGIN {
    printf "cdda_fill: %d instructions per emulated frame (367.5 samples at 22050 Hz)\n", f / n
    printf "  libmad: %d (frame decoding %d, half-rate synthesis %d); glue, copy and mixing: %d\n",
           (d + s) / n, d / n, s / n, (f - d - s) / n
    printf "cdda_fill, raw disc track: %d instructions per emulated frame\n", raw / n
    printf "cdda_fill, FLAC track: %d instructions per emulated frame\n", flac / n
    printf "  libFLAC: %d; glue, halving, copy and mixing: %d\n", (flac - fg) / n, fg / n
    printf "cdda_fill, Ogg Vorbis track: %d instructions per emulated frame\n", ogg / n
    printf "  Tremor (half rate): %d; glue, copy and mixing: %d\n", (ogg - og) / n, og / n
    bad = 0
    if (f / n > limit) { printf "MP3 above %d per frame\n", limit; bad = 1 }
    if (flac > f) { printf "FLAC above the MP3 path\n"; bad = 1 }
    if (ogg > f) { printf "Ogg Vorbis above the MP3 path\n"; bad = 1 }
    exit bad
}'
