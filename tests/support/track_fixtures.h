// Track fixtures in every format the CD audio plays, made with sox, flac and
// oggenc into the build tree.
#pragma once
#include <string>

// The folder of the fixture tracks; built once, shared by every test process.
// Each is 2 s of 440 Hz left and 660 Hz right at half scale unless named:
//   tone.raw         raw CD samples (44.1 kHz 16-bit stereo little-endian)
//   tone.wav, tone.flac, tone.ogg   44.1 kHz stereo
//   tone22.wav       22.05 kHz stereo
//   tone48.flac, tone48.ogg         48 kHz stereo (converted to 22050 Hz)
//   tone24bit.flac   44.1 kHz stereo, 24-bit samples
//   mono.wav, mono.flac, mono.ogg   44.1 kHz mono, 440 Hz
//   long.flac, long.ogg, long.raw   20 s, 44.1 kHz stereo, a sweep (every
//                                    place sounds different)
std::string track_fixture_dir();
std::string track_fixture(const std::string& name);
// Whether sox, flac and oggenc are there to make them.
bool track_tools_present();
