// The peer-to-peer module state: one home for MERU's objects and values.
// dplayLock guards the player list, the host list and the session flags; it
// is taken before voiceLock and before the pilot-list lock.
#pragma once

#include "platform/CriticalSection.h"
#include "dplay/DPlay8.h"
#include "dplay/DVoice.h"

class CDPHostList;
class CDPPlayerList;
class CDPlaySession;
class CDPVoice;

constexpr float kPeerSendIntervalAtLoad = 0.2f;

struct CP2PState {
  IDirectPlay8Peer* peer = nullptr;
  IDirectPlay8NATResolver* natResolver = nullptr;
  IDirectPlay8Address* deviceAddress = nullptr;
  IDirectPlay8Address* hostAddress = nullptr;
  DPNHANDLE connectHandle = 0;  // of the join under way
  int hosting = 0;
  CDPHostList* hostList = nullptr;
  CDPPlayerList* playerList = nullptr;
  CDPlaySession* session = nullptr;
  CDPVoice* voice = nullptr;
  IDirectPlayVoiceServer* voiceServer = nullptr;
  IDirectPlayVoiceClient* voiceClient = nullptr;
  platform::CriticalSection* dplayLock =
      nullptr;  // from the session's constructor to its destructor
  // Lives with the module: a replacing voice object is built before the old
  // one goes, so one lock per object would be swapped under a waiting thread.
  platform::CriticalSection voiceLock;
  // Seconds between two own position sends to the peers.
  float sendInterval = kPeerSendIntervalAtLoad;
  // The peer model name of the own aircraft choice, published to the peers.
  char peerModelName[10] = "";

  // The values back to those at load. The objects are not its to free:
  // DestroyP2PObjects deletes them (exit and DLLKill).
  void Reset();
};
extern CP2PState g_p2pState;

// Only sessions of this application are hosted, found and joined.
extern const GUID kMeruApplication;
constexpr uint16_t kHostPort = 7463;
constexpr uint16_t kJoinPort = 7464;
constexpr DWORD kTraversalMode = 2;
constexpr DWORD kMaxPlayers = 50;
constexpr DWORD kSessionFlags = 0x244;
constexpr const char* kSessionSuffix = "_Fly!2";
// Names this plug-in's peers to its NAT resolver (17 characters).
extern const WCHAR NATResolverUserString[18];

// Holds g_p2pState.dplayLock for a scope (nothing when no session object exists).
class DPlayLock {
 public:
  DPlayLock() : cs_(g_p2pState.dplayLock) {
    if (cs_) cs_->Enter();
  }
  ~DPlayLock() {
    if (cs_) cs_->Leave();
  }
  DPlayLock(const DPlayLock&) = delete;
  DPlayLock& operator=(const DPlayLock&) = delete;

 private:
  platform::CriticalSection* cs_;
};
