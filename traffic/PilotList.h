// The other pilots shown as aircraft: one CPilot per network pilot or peer,
// all held by the single CPilotList.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostapi/HostTable.h"
#include "platform/CriticalSection.h"

// A peer's position message as it travels between peers (80 bytes).
struct DPPositionMsg {
  uint32_t senderTime;  // the sender's millisecond tick count
  uint32_t reserved;
  SVector orientation;  // pitch, heading, bank
  SVector motion;
  SPosition position;
};
static_assert(sizeof(DPPositionMsg) == 80, "the position message is 80 bytes");

class CPilot {
 public:
  static constexpr int kCallsignSize = 36;
  static constexpr int32_t kNetworkPilot = -1;

  // A record without aircraft; the callsign is cut to 35 characters.
  CPilot(const char* callsign, int32_t countdown);
  // Leaves the aircraft alone: DestroyAircraft first.
  ~CPilot() = default;
  CPilot(const CPilot&) = delete;
  CPilot& operator=(const CPilot&) = delete;

  // Takes the host's object as this record's aircraft.
  void SetAircraft(HostObject* object);
  void DestroyAircraft();
  void SetPeerId(int32_t id) { peerId = id; }
  // Moves a peer aircraft; the stored position and orientation stay.
  void ApplyPeerState(const DPPositionMsg& message);
  // True once the countdown has run out (it then stays at 0).
  bool CountDown();

  // Moves a network pilot from a position report.
  void Update(const SPosition& newPosition, uint32_t pitch, uint32_t bank, uint32_t heading,
              int32_t groundSpeed);
  // Speed alone when slow, else the velocity from heading and climb.
  void SetMotion();
  // Swaps in the model of the announced type; true for an exact match.
  bool ChangeModel(const char* typeText, char engineDigit);

  bool HasAircraft() const { return object != nullptr; }
  bool IsPeer() const { return peerId != kNetworkPilot; }

  HostObject* object = nullptr;
  ObjectRef ref{};
  int32_t peerId = kNetworkPilot;
  char callsign[kCallsignSize] = "";
  SPosition previousPosition{};
  SPosition position{};
  SVector orientation{};  // pitch, heading, bank
  int32_t speed = 0;      // feet per second
  int32_t countdown = 0;
};

// A callsign as a record keeps it (cut to fit), for every lookup.
inline std::string RecordCallsign(const std::string& callsign) {
  return callsign.substr(0, CPilot::kCallsignSize - 1);
}

// The records stay in the order they were added; an index by callsign sits
// beside them, so that a lookup does not walk the list. A listed record's
// callsign never changes.
class CPilotList {
 public:
  static constexpr int kCapacity = 1000;

  CPilotList() = default;
  ~CPilotList();  // frees the records; the host's objects go with the host
  CPilotList(const CPilotList&) = delete;
  CPilotList& operator=(const CPilotList&) = delete;

  // The record with exactly this callsign (as a record keeps it), or null.
  CPilot* Find(const char* callsign);
  // Takes the record. A listed callsign gets the new position and
  // orientation and the new record is destroyed; a full list destroys it
  // too. Returns the listed record of the callsign, null when full.
  CPilot* Add(CPilot* pilot);
  // Removes and destroys a network pilot; a peer aircraft stays.
  void Remove(CPilot* pilot);
  // Removes the network pilots, or every record when all is true.
  void Clear(bool all);
  // After each own report: counts every record down and drops the network
  // pilots that stopped reporting.
  void TickCountdowns();
  // "------", then the callsigns in list order.
  void RefreshPilotPopup();
  // The changes above only mark the pop-up; the frame rebuilds it once.
  void MarkPopupChanged() { popupChanged_ = true; }
  void RefreshPilotPopupIfChanged();

  int32_t Count();
  CPilot* At(int32_t index);  // null outside the list
  platform::CriticalSection& Lock() { return lock_; }

 private:
  // Takes every record that wants() out in one pass, keeping the order of
  // the others; returns them from the last to the first. Caller holds the lock.
  template <typename Want>
  std::vector<CPilot*> Detach(Want&& wants);

  CPilot* pilots_[kCapacity] = {};
  int32_t count_ = 0;
  std::unordered_map<std::string, CPilot*> byCallsign_;
  std::atomic<bool> popupChanged_{false};
  platform::CriticalSection lock_;
};
extern CPilotList g_pilotList;
