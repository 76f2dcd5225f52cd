// The socket reader's line cutter with the bytes in arbitrary TCP segments.
// The input is a chain of segments, each a length byte and that many bytes.
// The lines must not depend on where the segments end, and hold nothing
// but bytes of the stream.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/Loopback.h"
#include "fuzz/support/Sim.h"

namespace {

fuzz::Feed* g_feed = nullptr;

std::string Show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[" + line + "]\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_feed = new fuzz::Feed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> segments;
  std::string whole;
  for (size_t i = 0; i < size;) {
    size_t length = data[i++];
    length = std::min(length, size - i);
    if (length == 0) continue;
    segments.emplace_back(reinterpret_cast<const char*>(data + i), length);
    whole += segments.back();
    i += length;
  }
  std::vector<std::string> cut = g_feed->Lines(segments);
  std::vector<std::string> reference = g_feed->Lines({whole});
  fuzz::Require(cut == reference, "the lines depend on the segments:\n" + Show(cut) +
                                      "against\n" + Show(reference));
  for (const std::string& line : cut)
    fuzz::Require(whole.find(line) != std::string::npos, "a line that was never sent: " + line);
  return 0;
}
