// The records MERU peers send each other through DirectPlay: a peer's
// position message and the data block published with its player info. Peers
// read them as they lie in memory on the x86 simulator, so the layout below
// is the wire's, byte for byte; the host's own types meet it in traffic/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace wire {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "peers send their numbers low byte first");

// Three doubles: an orientation (pitch, heading, bank in radians) or a
// motion vector, as the sender's simulator has them.
struct PeerVector {
  double x, y, z;
};
// Latitude and longitude in arc-seconds, altitude in feet.
struct PeerPlace {
  double lat, lon, alt;
};

// A peer's position message, sent several times a second (80 bytes).
struct DPPositionMsg {
  uint32_t senderTime;  // the sender's millisecond tick count
  uint32_t reserved;
  PeerVector orientation;
  PeerVector motion;
  PeerPlace position;
};
static_assert(sizeof(DPPositionMsg) == 80, "the position message is 80 bytes");
static_assert(offsetof(DPPositionMsg, senderTime) == 0 && offsetof(DPPositionMsg, reserved) == 4 &&
                  offsetof(DPPositionMsg, orientation) == 8 &&
                  offsetof(DPPositionMsg, motion) == 32 && offsetof(DPPositionMsg, position) == 56,
              "the position message's layout is fixed on the wire");

// Published with the player info, so that others can build our aircraft
// (48 bytes).
struct DPPeerData {
  char modelFile[24];  // peer model name + ".cvx", NUL-terminated, zero-filled
  PeerPlace position;
};
static_assert(sizeof(DPPeerData) == 48, "the peer data block is 48 bytes");
static_assert(offsetof(DPPeerData, modelFile) == 0 && offsetof(DPPeerData, position) == 24,
              "the position follows the model name");

static_assert(sizeof(PeerVector) == 24 && offsetof(PeerVector, y) == 8 &&
                  offsetof(PeerVector, z) == 16 && sizeof(PeerPlace) == 24 &&
                  offsetof(PeerPlace, lon) == 8 && offsetof(PeerPlace, alt) == 16,
              "three doubles one after the other");
static_assert(std::is_trivially_copyable_v<DPPositionMsg> &&
                  std::is_trivially_copyable_v<DPPeerData>,
              "a record is its bytes");

// A received message's least size: its sender time.
constexpr size_t kPositionMsgLeast = 4;

// The message's bytes as sent.
void Write(const DPPositionMsg& message, uint8_t (&bytes)[sizeof(DPPositionMsg)]);
// A received message of kPositionMsgLeast to 80 bytes laid over the last one
// kept (a shorter one changes its first bytes only); false, with nothing
// changed, for any other size.
bool ReadPositionMsg(const void* bytes, size_t size, DPPositionMsg* last);

void Write(const DPPeerData& data, uint8_t (&bytes)[sizeof(DPPeerData)]);
// A peer's data block: its first 48 bytes, zeros beyond what it sent, the
// model name always ended.
DPPeerData ReadPeerData(const void* bytes, size_t size);

}  // namespace wire
