// The substitute's datagrams: a fixed header, then the record of its kind.
// Every field is read through Reader, which refuses anything short, long or
// out of range, so a bad datagram is dropped whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dplay/ComBase.h"

namespace dplay::wire {

constexpr uint32_t kMagic = 0x50445643;  // "CVDP"
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 28;
constexpr size_t kMaxDatagram = 8192;  // nothing larger is ever read
constexpr size_t kMaxName = 64;        // characters
constexpr size_t kMaxPeerData = 1024;  // bytes of a player's data block
constexpr size_t kMaxPayload = 4096;   // bytes of one SendTo
constexpr size_t kMaxVoice = 1500;     // bytes of one voice record
constexpr size_t kMaxPlayers = 64;

enum Kind : uint8_t {
  kEnumQuery = 1,
  kEnumResponse = 2,
  kNatQuery = 3,
  kNatAnswer = 4,
  kTurnedAway = 5,  // a connect ENet would drop unanswered: the connect id, a code
  kJoin = 10,
  kWelcome = 11,
  kReject = 12,
  kPlayerAdded = 13,
  kPlayerRemoved = 14,
  kHello = 15,
  kInfo = 16,
  kData = 17,
  kLeave = 18,
  kVoice = 19,
};

struct Header {
  uint8_t kind = 0;
  GUID session{};
  uint32_t sender = 0;
};

class Writer {
 public:
  explicit Writer(const Header& h);
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Guid(const GUID& g);
  void Text(const std::u16string& s);        // count, then the characters
  void Blob(const void* data, size_t size);  // 16-bit size, then the bytes
  void Raw(const void* data, size_t size);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  // The header: magic, version, a known kind, reserved bits zero.
  bool ReadHeader(Header* h);
  bool U8(uint8_t* v);
  bool U16(uint16_t* v);
  bool U32(uint32_t* v);
  bool Guid(GUID* g);
  bool Text(std::u16string* s, size_t maxChars);  // no NUL inside
  bool Blob(std::vector<uint8_t>* b, size_t maxBytes);
  // The rest of the datagram, at most max bytes.
  bool Rest(std::vector<uint8_t>* b, size_t maxBytes);
  bool AtEnd() const { return p_ == end_; }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }

 private:
  bool Take(void* out, size_t n);
  const uint8_t* p_;
  const uint8_t* end_;
};

// A player as the host describes it to the others.
struct PlayerRecord {
  uint32_t id = 0;
  uint32_t flags = 0;  // DPNPLAYER_HOST when it hosts
  uint32_t ip = 0;     // network order
  uint16_t port = 0;
  std::u16string name;
  std::vector<uint8_t> data;
};
void WritePlayer(Writer& w, const PlayerRecord& p);
bool ReadPlayer(Reader& r, PlayerRecord* p);

// A session as an enumeration answer or a welcome carries it.
struct SessionRecord {
  uint32_t flags = 0;
  GUID application{};
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  std::u16string name;
};
void WriteSession(Writer& w, const SessionRecord& s);
bool ReadSession(Reader& r, SessionRecord* s);

GUID RandomGuid();

}  // namespace dplay::wire
