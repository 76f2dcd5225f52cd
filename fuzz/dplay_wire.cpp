// The records of the peer-to-peer substitute's datagrams: whatever reads as
// a header, a player or a session record writes back as the very bytes it
// was read from, so two peers can never understand one datagram two ways.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/Sim.h"
#include "dplay/src/Wire.h"

using namespace dplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool player = data[0] & 1;
  const uint8_t* bytes = data + 1;
  size -= 1;
  wire::Reader r(bytes, size);
  wire::Header h;
  if (!r.ReadHeader(&h)) return 0;
  wire::Writer w(h);
  bool ok;
  if (player) {
    wire::PlayerRecord p;
    ok = wire::ReadPlayer(r, &p);
    if (ok) wire::WritePlayer(w, p);
  } else {
    wire::SessionRecord s;
    ok = wire::ReadSession(r, &s);
    if (ok) wire::WriteSession(w, s);
  }
  size_t read = size - r.Left();
  const std::vector<uint8_t>& written = w.Bytes();
  if (!ok) {
    fuzz::Require(written.size() == wire::kHeaderSize, "the header writes back in its size");
    fuzz::Require(std::memcmp(written.data(), bytes, wire::kHeaderSize) == 0,
                  "the header writes back as it was read");
    return 0;
  }
  fuzz::Require(written.size() == read, "a record writes back in another length");
  fuzz::Require(std::memcmp(written.data(), bytes, read) == 0,
                "a record writes back other bytes than it was read from");
  return 0;
}
