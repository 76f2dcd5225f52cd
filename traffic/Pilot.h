// One other pilot shown as an aircraft: a network pilot or a peer, owning
// its aircraft in the host's world.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hostapi/HostTable.h"
#include "wire/PeerRecords.h"

// A peer record's numbers as the host takes them, and back.
inline SVector HostVector(const wire::PeerVector& v) { return SVector{v.x, v.y, v.z}; }
inline SPosition HostPosition(const wire::PeerPlace& p) { return SPosition{p.lat, p.lon, p.alt}; }
inline wire::PeerVector PeerVector(const SVector& v) { return wire::PeerVector{v.x, v.y, v.z}; }
inline wire::PeerPlace PeerPlace(const SPosition& p) {
  return wire::PeerPlace{p.lat, p.lon, p.alt};
}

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
  void ApplyPeerState(const wire::DPPositionMsg& message);
  // True once the countdown has run out (it then stays at 0). Inline: the own
  // report's frame counts every pilot down.
  bool CountDown() {
    if (--countdown >= 0) return false;
    countdown = 0;
    return true;
  }

  // Moves a network pilot from a position report.
  void Update(const SPosition& newPosition, uint32_t pitch, uint32_t bank, uint32_t heading,
              int32_t groundSpeed);
  // The reported ground speed, kept in feet per second.
  void SetGroundSpeed(int32_t knots);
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
  // What the live map labels it with: the announced type and the model file
  // that shows it.
  char aircraftType[8] = "";
  char model[40] = "";
  bool typeAnswered = false;  // a type answer ("PI") came for this pilot
  // The list's own: where the record stands in it (moved under the list's
  // lock by any thread, read by the host thread's handlers without it), and
  // whether it is among the changed records the list keeps for the live map.
  std::atomic<int32_t> listIndex{-1};
  bool changeNoted = false;
};

// A callsign as a record keeps it (cut to fit), for every lookup.
inline std::string RecordCallsign(const std::string& callsign) {
  return callsign.substr(0, CPilot::kCallsignSize - 1);
}
