// MP3 fixtures for the CD audio tests, made with sox, lame and twolame into
// the build tree, and what the tests measure of the samples cdda_fill gives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The folder of the fixture tracks; built once, shared by every test process:
//   tone44s.mp3  44.1 kHz stereo, 440 Hz left, 660 Hz right, 2 s, half scale
//   tone22s.mp3, tone48s.mp3, tone32s.mp3, tone24s.mp3, tone16s.mp3,
//   tone11s.mp3 (11.025 kHz), tone08s.mp3 (8 kHz): the same at other rates
//   tone44m.mp3  44.1 kHz mono, 440 Hz
//   tone44s.mp2  the 44.1 kHz stereo tone as MPEG Layer II (twolame)
//   loud44m.mp3  44.1 kHz mono 440 Hz square wave at full scale, 1 s
//   tone44s.wav  the 44.1 kHz stereo tone before encoding
std::string mp3_fixture_dir();
std::string mp3_fixture(const std::string& name);

// Stereo samples as cdda_fill hands them out.
struct Stereo {
    std::vector<int16_t> left, right;
};
// Calls cdda_fill for frames frames in requests of varying sizes (1 to 8192).
Stereo fill_frames(int frames);

// A tone found in samples at 22050 Hz: the span in which it is louder than a
// quarter of its peak, and its frequency from the rising zero crossings in
// that span (0 when there is no tone).
struct Tone {
    double seconds = 0;
    double hertz = 0;
    int first = -1;  // first and last loud sample
    int last = -1;
    int peak = 0;
};
Tone measure_tone(const std::vector<int16_t>& samples);
int peak_of(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX);
// How strong the frequency hertz is in samples at 22050 Hz (Goertzel's
// recurrence, no window): about half the amplitude of a sine at it.
double tone_magnitude(const std::vector<int16_t>& samples, double hertz);
