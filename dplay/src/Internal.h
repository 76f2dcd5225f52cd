// What the substitute's objects say to each other and to no one else: the
// peer object carries the voice objects' records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dplay/DPlay8.h"

extern const IID IID_IVoiceCarriage;

namespace dplay {

enum VoiceRole : uint8_t { kVoiceServer = 1, kVoiceClient = 2 };

// Told on the peer's service thread.
struct VoiceSink {
  virtual ~VoiceSink() = default;
  virtual void OnVoice(DPNID from, const uint8_t* data, size_t size) = 0;
  virtual void OnPlayerGone(DPNID player) = 0;
  virtual void OnHostChanged(DPNID newHost) = 0;
};

struct IVoiceCarriage : IUnknown {
  // One sink per role; after Detach returns the sink is never called again.
  virtual void AttachVoice(uint8_t role, VoiceSink* sink) = 0;
  virtual void DetachVoice(uint8_t role, VoiceSink* sink) = 0;
  // To one player (the local one included) or DPNID_ALL_PLAYERS_GROUP (the others).
  virtual HRESULT SendVoice(DPNID to, uint8_t role, const uint8_t* data, size_t size,
                            bool reliable) = 0;
  virtual DPNID LocalPlayer() = 0;  // 0 outside a session
  virtual DPNID HostPlayer() = 0;
};

}  // namespace dplay
