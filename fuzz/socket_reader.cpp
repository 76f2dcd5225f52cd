// The socket reader's line cutter with the bytes in arbitrary TCP segments.
// The input is a chain of segments, each a length byte and that many bytes.
// The lines must not depend on where the segments end, hold nothing but
// bytes of the stream, and a line stays one line: there are exactly as many
// lines as line feeds, each at most 1023 bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"
#include "net/LineCutter.h"

namespace {

std::string Show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[" + line + "]\n";
  return out;
}

std::vector<std::string> Cut(const std::vector<std::string>& segments) {
  CLineCutter cutter;
  std::vector<std::string> lines;
  for (const std::string& segment : segments) cutter.Feed(segment.data(), segment.size(), lines);
  return lines;
}

}  // namespace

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
  std::vector<std::string> cut = Cut(segments);
  std::vector<std::string> reference = Cut({whole});
  fuzz::Require(cut == reference,
                "the lines depend on the segments:\n" + Show(cut) + "against\n" + Show(reference));
  fuzz::Require(cut.size() == size_t(std::count(whole.begin(), whole.end(), '\n')),
                "not one line per line feed:\n" + Show(cut));
  for (const std::string& line : cut) {
    fuzz::Require(line.size() <= CLineCutter::kMaxText, "a line past the buffer: " + line);
    fuzz::Require(whole.find(line) != std::string::npos, "a line that was never sent: " + line);
  }
  return 0;
}
