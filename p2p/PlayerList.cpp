#include "p2p/PlayerList.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "p2p/AddressText.h"
#include "p2p/P2PState.h"
#include "p2p/SessionWindow.h"
#include "platform/ThreadCancel.h"
#include "platform/Time.h"
#include "plugin/History.h"
#include "traffic/ModelMatching.h"
#include "traffic/PositionCheck.h"

namespace {
// Radians and feet per second: far beyond any aircraft, still harmless.
constexpr double kMaxAngle = 100.0;
constexpr double kMaxSpeed = 100000.0;

bool Within(const wire::PeerVector& v, double limit) {
  for (double x : {v.x, v.y, v.z})
    if (!std::isfinite(x) || std::fabs(x) > limit) return false;
  return true;
}
}  // namespace

bool PlausiblePositionMsg(const wire::DPPositionMsg& m) {
  return PlausibleHostPosition(HostPosition(m.position)) && Within(m.orientation, kMaxAngle) &&
         Within(m.motion, kMaxSpeed);
}

std::string PeerCallsign(const DPPeerInfo& info) { return ToNarrow(info.name, 13); }

CDPPlayerList::~CDPPlayerList() { Empty(); }

// Covers kNoSlot too: context -1 fails the range test and gives null, like an index of 50 or
// above.
CDPPlayer* CDPPlayerList::Slot(intptr_t context) {
  if (context < 0 || context >= kSlots) return nullptr;
  return slots[context];
}

int CDPPlayerList::AddPeer(DPPeerInfo* peerInfo, const WCHAR* addressText, int isHost) {
  if (count >= kSlots || !peerInfo) {
    delete peerInfo;
    return 0;
  }
  // Callsigns name the aircraft: a second peer of one waits for its own
  // until the first has gone, never sharing the first's.
  std::string callsign = PeerCallsign(*peerInfo);
  if (HasCallsign(callsign))
    ShowMessage(
        "MERU : Pilot %s is already in the session: the second peer of this callsign shows "
        "when the first leaves",
        callsign.c_str());
  int i = 0;
  while (slots[i]) ++i;
  auto* slot = new CDPPlayer;
  slot->peerInfo = peerInfo;
  slot->isHost = isHost;
  std::string address = ToNarrow(addressText, 127);
  std::snprintf(slot->addressText, sizeof slot->addressText, "%s", address.c_str());
  slots[i] = slot;
  ++count;

  // A listed network pilot is taken over; another peer's aircraft of this
  // callsign stays its own, this slot builds one once it has gone. The
  // list's lock is held from the look-up to the take-over: the host thread
  // removes a network pilot that logs off under it.
  {
    platform::Lock lock(g_pilotList.Lock());
    CPilot* pilot = g_pilotList.Find(callsign.c_str());
    if (pilot && !pilot->IsPeer()) {
      slot->aircraft = pilot;
      g_pilotList.SetPeerId(pilot, i);
    } else {
      aircraftPending = 1;
    }
  }
  RefreshPlayersView();
  return i;
}

bool CDPPlayerList::HasCallsign(const std::string& callsign) const {
  for (const CDPPlayer* slot : slots)
    if (slot && !slot->left && PeerCallsign(*slot->peerInfo) == callsign) return true;
  return false;
}

// Unlike HasCallsign this counts slots marked left as well, since their aircraft stays listed
// until Remove frees the slot.
bool CDPPlayerList::AircraftShown(const std::string& callsign, int except) const {
  for (int i = 0; i < kSlots; ++i)
    if (i != except && slots[i] && slots[i]->aircraft &&
        PeerCallsign(*slots[i]->peerInfo) == callsign)
      return true;
  return false;
}

void CDPPlayerList::Remove(int i) {
  try {
    if (CDPPlayer* slot = Slot(i)) {
      --count;
      // The callsign is read before Free, which deletes the peer info it comes from.
      ShowMessage("MERU : Pilot %s QUIT the session", PeerCallsign(*slot->peerInfo).c_str());
      Free(i);
      // A slot of this callsign waits for its aircraft until now.
      for (const CDPPlayer* other : slots)
        if (other && !other->aircraft) aircraftPending = 1;
    }
    RefreshPlayersView();
  } catch (...) {
    // An unwinding that comes from a thread cancel has to go on; with glibc, a catch (...) that
    // swallows it ends the process.
    if (platform::UnwindingForCancel()) throw;
    ShowMessage("MERU : EXCEPTION caught in CDPPlayerList::Remove( )");
  }
}

void CDPPlayerList::DropAircraft(CDPPlayer* slot) {
  if (!slot->aircraft) return;
  g_pilotList.SetPeerId(slot->aircraft, CPilot::kNetworkPilot);
  g_pilotList.Remove(slot->aircraft);
  slot->aircraft = nullptr;
}

void CDPPlayerList::Free(int i) {
  DropAircraft(slots[i]);
  delete slots[i]->peerInfo;
  delete slots[i];
  slots[i] = nullptr;
}

bool CDPPlayerList::BuildAircraft(CDPPlayer* slot, int i) {
  wire::DPPeerData& data = slot->peerInfo->peerData;
  data.modelFile[sizeof data.modelFile - 1] = '\0';
  const SPosition position = HostPosition(data.position);
  // A peer's block is outside input: no aircraft at an impossible place.
  if (!PlausibleHostPosition(position)) return false;
  std::string callsign = PeerCallsign(*slot->peerInfo);
  if (AircraftShown(callsign, i)) return false;  // built when that slot goes
  MapPeerModel(data.modelFile, sizeof data.modelFile);
  CPilot* pilot = CreatePeerAircraft(callsign.c_str(), data.modelFile, position);
  if (!pilot) return false;
  pilot = g_pilotList.Add(pilot);
  // A listed pilot of this callsign is taken over, never another peer's.
  if (!pilot || (pilot->IsPeer() && pilot->peerId != i)) return false;
  g_pilotList.SetPeerId(pilot, i);
  slot->aircraft = pilot;
  return true;
}

// Counting the occupied slots ends the walk early: with count 2 and slots 0 and 3 in use, it stops
// after index 3.
void CDPPlayerList::CreateNewPlayerAircraft() {
  for (int i = 0, seen = 0; i < kSlots && seen < count; ++i) {
    CDPPlayer* slot = slots[i];
    if (!slot) continue;
    ++seen;
    if (slot->aircraft) continue;
    if (BuildAircraft(slot, i)) {
      ShowMessage("MERU : Pilot %s joined the session", PeerCallsign(*slot->peerInfo).c_str());
      PersonalAlert();
    }
  }
  // Cleared even if a build failed. Such a slot is tried again when AddPeer or Remove next sets
  // the flag.
  aircraftPending = 0;
}

void CDPPlayerList::ChangeAircraft(CDPPlayer* slot, int i) {
  // The old aircraft has to go first, or the new one would meet it in the pilot list under the
  // same callsign.
  DropAircraft(slot);
  if (BuildAircraft(slot, i)) {
    ShowMessage("MERU : Pilot %s changed his aircraft", PeerCallsign(*slot->peerInfo).c_str());
    PlayAttentionSound();
  }
}

void CDPPlayerList::DLLIdleWhatsNew() {
  DPlayLock lock;
  if (sessionEnded) {
    Empty();
    return;
  }
  uint32_t now = platform::GetTickCount();
  for (int i = 0, seen = 0; i < kSlots && seen < count; ++i) {
    CDPPlayer* slot = slots[i];
    if (!slot) continue;
    ++seen;
    if (slot->positionReceived) {
      if (slot->aircraft) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 it
        // gives 10.
        uint32_t dLocal = now - slot->lastLocalTime;
        uint32_t dSender = slot->lastMessage.senderTime - slot->lastSenderTime;
        double local = dLocal, sender = dSender;
        // A position is applied only if it arrived at about the pace it was sent. For a sender gap
        // of 200, a local gap of 150 passes and one of 300 does not. Both times are stored either
        // way, so the next message is measured from this one. A sender gap of 0 never passes.
        if (0.7 * sender < local && local < 1.3 * sender)
          slot->aircraft->ApplyPeerState(slot->lastMessage);
        slot->lastLocalTime = now;
        slot->lastSenderTime = slot->lastMessage.senderTime;
      }
      slot->positionReceived = 0;
    } else if (slot->aircraftChanged) {
      ChangeAircraft(slot, i);
      slot->aircraftChanged = 0;
    } else if (slot->left) {
      Remove(i);
    }
  }
}

void CDPPlayerList::Empty() {
  for (int i = 0; i < kSlots; ++i)
    if (slots[i]) Free(i);
  // Free leaves count alone, so it is reset once here; clearing sessionEnded keeps the next idle
  // step from emptying the list again.
  count = 0;
  sessionEnded = 0;
  ClearPlayersView();
}

void CDPPlayerList::EmptyIfEnded() {
  if (sessionEnded) Empty();
}

DPNID CDPPlayerList::FirstPlayerId() const {
  for (const CDPPlayer* slot : slots)
    if (slot) return slot->peerInfo->playerId;
  return 0;
}

CDPPlayer* CDPPlayerList::First() {
  // The cursor belongs to the list, so only one First/Next walk can run at a time, and
  // RefreshPlayersView restarts it.
  cursor = 0;
  if (count == 0) return nullptr;
  return Next();
}

CDPPlayer* CDPPlayerList::Next() {
  for (; cursor < kSlots; ++cursor)
    if (slots[cursor]) return slots[cursor++];
  return nullptr;
}
