// The live map's request parser with the bytes in arbitrary TCP segments.
// The input is a chain of segments, each a length byte and that many bytes.
// What it reads must not depend on where the segments end, nothing past a
// bound is kept, and a refusal carries a status that names a bound or a
// malformed head.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"
#include "map/HttpRequest.h"

namespace {

struct Outcome {
  livemap::CRequestParser::State state;
  int status = 0;
  size_t used = 0;
  livemap::HttpRequest request;
  bool operator==(const Outcome& o) const {
    return state == o.state && status == o.status && used == o.used &&
           request.method == o.request.method && request.target == o.request.target &&
           request.headers == o.request.headers && request.body == o.request.body;
  }
};

Outcome Parse(const std::vector<std::string>& segments) {
  livemap::HttpLimits limits;
  livemap::CRequestParser parser(
      limits, [](const livemap::HttpRequest& r) { return r.path.compare(0, 4, "/ok/") == 0; });
  Outcome o;
  for (const std::string& segment : segments) {
    size_t used = parser.Feed(segment.data(), segment.size());
    o.used += used;
    if (used < segment.size()) break;
  }
  o.state = parser.state();
  o.status = parser.FailStatus();
  o.request = parser.request();
  return o;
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
  const Outcome cut = Parse(segments);
  const Outcome reference = Parse({whole});
  const livemap::HttpLimits limits;
  using State = livemap::CRequestParser::State;
  fuzz::Require(cut == reference, "the request depends on the segments: " + whole.substr(0, 200));
  fuzz::Require(cut.used <= whole.size(), "took more than was sent");
  fuzz::Require(cut.request.body.size() <= limits.body, "a body past its bound");
  fuzz::Require(cut.request.headers.size() <= limits.headers, "headers past their count");
  size_t head = cut.request.target.size() + cut.request.method.size();
  for (const auto& h : cut.request.headers) head += h.first.size() + h.second.size();
  fuzz::Require(head <= limits.headBytes, "a head past its bytes");
  if (cut.state == State::Failed) {
    static const int kStatuses[] = {400, 403, 413, 414, 431, 501, 505};
    fuzz::Require(std::count(std::begin(kStatuses), std::end(kStatuses), cut.status) == 1,
                  "refused with " + std::to_string(cut.status));
  } else if (cut.state != State::Done) {
    fuzz::Require(cut.used == whole.size(), "stopped early without an end");
  }
  if (cut.state != State::Line && cut.state != State::Failed)
    fuzz::Require(cut.request.path.compare(0, 4, "/ok/") == 0, "past the line check");
  return 0;
}
