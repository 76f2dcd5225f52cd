// The voice objects' records, carried by the peer object between players.
#pragma once

#include <cstdint>

namespace dplay::voicewire {

enum Kind : uint8_t {
  kJoin = 1,        // client to server: let me in
  kJoinResult = 2,  // server to client: u32 result
  kLeave = 3,       // client to server
  kSpeech = 4,      // client to clients: u16 sequence, then one Opus frame
};

constexpr size_t kMaxOpusFrame = 1275;

}  // namespace dplay::voicewire
