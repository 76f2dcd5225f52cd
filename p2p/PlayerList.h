// The peers of the running session: one slot each, indexed by the player
// context DirectPlay gives back, with the last position and the traffic
// aircraft that shows the peer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hostapi/HostTable.h"
#include "dplay/DPlay8.h"
#include "traffic/PilotList.h"
#include "wire/PeerRecords.h"

struct DPPeerInfo {
  DPNID playerId = 0;
  WCHAR name[14] = {};  // at most 13 characters
  wire::DPPeerData peerData{};
};

struct CDPPlayer {
  DPPeerInfo* peerInfo = nullptr;
  char addressText[128] = "";
  int isHost = 0;
  CPilot* aircraft = nullptr;
  wire::DPPositionMsg lastMessage{};
  int positionReceived = 0;
  int left = 0;
  int aircraftChanged = 0;
  uint32_t lastSenderTime = 0;
  uint32_t lastLocalTime = 0;
};

// A player context that no slot has: the handler gives it to a peer whose
// creation failed, so that its later messages find no slot.
constexpr intptr_t kNoSlot = -1;

class CDPPlayerList {
 public:
  static constexpr int kSlots = 50;

  CDPPlayerList() = default;
  ~CDPPlayerList();
  CDPPlayerList(const CDPPlayerList&) = delete;
  CDPPlayerList& operator=(const CDPPlayerList&) = delete;

  // Takes the peer info; 0 and nothing kept when full or without info. A
  // second peer of a callsign gets a history line and its aircraft only
  // when the first has gone.
  int AddPeer(DPPeerInfo* peerInfo, const WCHAR* addressText, int isHost);
  void Remove(int i);
  void ChangeAircraft(CDPPlayer* slot, int i);
  void DLLIdleWhatsNew();
  void CreateNewPlayerAircraft();
  void Empty();
  // Empties the list when the handler saw the session end: simulator objects
  // go on the host thread only.
  void EmptyIfEnded();
  CDPPlayer* First();
  CDPPlayer* Next();

  // The occupied slot of a player context, or null.
  CDPPlayer* Slot(intptr_t context);
  // The player id of the lowest occupied slot, or 0; moves no cursor.
  DPNID FirstPlayerId() const;
  int Count() const { return count; }

  int aircraftPending = 0;
  std::atomic<int> sessionEnded{0};  // set by the handler; EmptyIfEnded acts on it
  CDPPlayer* slots[kSlots] = {};
  int count = 0;
  int cursor = 0;

 private:
  // A slot of this callsign that is not leaving.
  bool HasCallsign(const std::string& callsign) const;
  // Another slot than except shows an aircraft of this callsign.
  bool AircraftShown(const std::string& callsign, int except) const;
  // Unlinks and unlists the slot's aircraft, if it has one.
  void DropAircraft(CDPPlayer* slot);
  // Frees occupied slot i with its peer info and aircraft; count is the caller's.
  void Free(int i);
  // Builds, lists and links the slot's aircraft; true when built.
  bool BuildAircraft(CDPPlayer* slot, int i);
};

// The peer's name as the callsign of its aircraft (at most 13 characters).
std::string PeerCallsign(const DPPeerInfo& info);
// A position message fit to move an aircraft: finite numbers in range.
bool PlausiblePositionMsg(const wire::DPPositionMsg& message);
