/*
 * Writes a mono sine as a WAV file and measures how much of a WAV file's energy lies at one
 * frequency. Both functions count in samples at the one fixed rate, so the share is right only for
 * a file recorded at that rate. They share no other state: each call opens, uses and closes its
 * own file.
 */
#include "host/Tone.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace flyhost {

namespace {
constexpr int kRate = 48000;

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
}  // namespace

// The negated comparisons also refuse NaN. The 600 second limit gives at most 28,800,000 samples,
// or 57,600,000 data bytes, so both size fields fit in 32 bits.
bool WriteToneWav(const std::string& path, double hz, double seconds) {
  if (!(hz > 0) || !(seconds > 0) || seconds > 600) return false;
  size_t n = size_t(seconds * kRate);
  std::string out = "RIFF";
  Put32(out, uint32_t(36 + 2 * n));
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 1);
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out += "data";
  Put32(out, uint32_t(2 * n));
  for (size_t i = 0; i < n; ++i)
    Put16(out, uint16_t(int16_t(12000 * std::sin(2 * M_PI * hz * double(i) / kRate))));
  std::ofstream f(path, std::ios::binary);
  f.write(out.data(), std::streamsize(out.size()));
  return bool(f);
}

bool ToneShare(const std::string& path, double hz, double* share, double* dbfs) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return false;
  // The data chunk runs to the end of the file: a speaker still being
  // written may not have its size in the header yet.
  size_t at = 12, data = 0;
  // Steps from chunk to chunk by the stored size. In a file from WriteToneWav the 16-byte format
  // chunk at 12 leads to the data chunk at 36, so the samples start at 44.
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      data = at + 8;
      break;
    }
    at += 8 + size;
  }
  if (!data) return false;
  size_t n = (bytes.size() - data) / 2;
  if (n == 0) return false;
  std::vector<int16_t> s(n);
  std::memcpy(s.data(), bytes.data() + data, n * 2);
  // Goertzel over the whole file.
  double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0, energy = 0;
  for (int16_t v : s) {
    double x = v / 32768.0;
    energy += x * x;
    double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;  // |X(hz)|^2
  // A pure tone of energy E gives |X|^2 = E * n / 2.
  *share = energy > 0 ? std::min(1.0, 2 * power / (energy * double(n))) : 0;
  *dbfs = energy > 0 ? 10 * std::log10(energy / double(n)) : -200;
  return true;
}

}  // namespace flyhost
