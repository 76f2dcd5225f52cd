// "#WD" wind layers: each input line is the text after "#WD", dispatched as
// a received line. The fourth word of every band stays, a line with fewer
// than the 26 fields changes nothing, and every word written is one of the
// line's values.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/support/Sim.h"
#include "net/Dispatch.h"
#include "net/Packet.h"

namespace {

WeatherRecord Record() { return fuzz::Sim::Get().host().world.Weather(); }

// Every field's value as the standard decimal conversion reads it, kept
// within 32 bits.
std::set<int32_t> FieldValues(const std::string& body, int* fields) {
  std::set<int32_t> values;
  *fields = 0;
  size_t start = 0;
  for (;;) {
    size_t colon = body.find(':', start);
    std::string field = body.substr(start, colon == std::string::npos ? colon : colon - start);
    long long v = std::strtoll(field.c_str(), nullptr, 10);
    values.insert(int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v));
    ++*fields;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StateOutlivesInputs(argc, argv);
  fuzz::Sim::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sim& sim = fuzz::Sim::Get();
  // A known record to start from: word k of band b is 1000 * b + k.
  WeatherRecord start{};
  for (int b = 0; b < 15; ++b)
    for (int k = 0; k < 4; ++k) start.band[b][k] = 1000 * b + k;
  sim.host().world.SetWeather(start);

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string body; std::getline(in, body);) {
    body = body.substr(0, CPacket::kMaxText - 3).c_str();
    WeatherRecord before = Record();
    CPacket* packet = CPacket::FromLine(("#WD" + body).c_str());
    fuzz::Require(packet != nullptr, "a \"#WD\" line makes a packet");
    DispatchPacket(packet);
    delete packet;
    WeatherRecord after = Record();

    int fields = 0;
    std::set<int32_t> values = FieldValues(body, &fields);
    if (fields < 26)
      fuzz::Require(std::memcmp(&before, &after, sizeof before) == 0,
                    "a short line changed the winds");
    for (int b = 0; b < 15; ++b) {
      fuzz::Require(after.band[b][3] == start.band[b][3], "the fourth word of a band changed");
      for (int k = 0; k < 3; ++k)
        if (after.band[b][k] != before.band[b][k])
          fuzz::Require(values.count(after.band[b][k]) != 0, "a wind value the line never held");
    }
  }
  sim.host().output.Clear();
  return 0;
}
