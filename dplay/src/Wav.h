// The audio device of a simulated computer: a WAV file as microphone (16-bit
// PCM, mono or stereo, any rate, read at 48 kHz mono) and a WAV file as
// speaker (16-bit PCM, 48 kHz mono, written as it plays).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dplay {

constexpr int kVoiceRate = 48000;
constexpr int kVoiceFrame = 960;  // 20 ms

// The samples of a WAV file at 48 kHz mono; false (and why) when it cannot be
// read. Files past 64 MB, and links, are refused.
bool ReadWav(const std::string& path, std::vector<int16_t>* samples, std::string* error);

class WavWriter {
 public:
  ~WavWriter() { Close(); }
  // False (and why) unless path is, or becomes, a regular file (not a link).
  bool Open(const std::string& path, std::string* error);
  void Write(const int16_t* samples, size_t count);
  void Close();  // sizes in the header made right

 private:
  void FixHeader();
  FILE* file_ = nullptr;
  uint32_t samples_ = 0;
  uint32_t sinceFix_ = 0;
};

}  // namespace dplay
