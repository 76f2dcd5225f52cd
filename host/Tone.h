// Test tones for the simulated audio device: a sine written as a WAV file
// (16-bit PCM, 48 kHz mono) and the share of a WAV file's energy at one
// frequency.
#pragma once

#include <string>

namespace flyhost {

bool WriteToneWav(const std::string& path, double hz, double seconds);
// The share (0..1) of the signal's energy at hz, and its level in dBFS;
// false when the file is no 16-bit PCM WAV or holds no samples.
bool ToneShare(const std::string& path, double hz, double* share, double* dbfs);

}  // namespace flyhost
