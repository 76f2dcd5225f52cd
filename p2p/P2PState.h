// The peer-to-peer module objects: one home for MERU's state. g_csDPlay
// guards the player list, the host list and the session flags; it is taken
// before g_csVoice and before the pilot-list lock.
#pragma once

#include "platform/CriticalSection.h"
#include "dplay/DPlay8.h"

class CDPHostList;
class CDPPlayerList;
class CDPlaySession;
class CDPVoice;

extern IDirectPlay8Peer* g_pDP;
extern IDirectPlay8NATResolver* g_pNATResolver;
extern IDirectPlay8Address* g_pDeviceAddress;
extern IDirectPlay8Address* g_pHostAddress;
extern DPNHANDLE g_hConnect;
extern int g_bHosting;
extern CDPHostList* g_pHostList;
extern CDPPlayerList* g_pDPPlayerList;
extern CDPlaySession* g_pDPlaySession;
extern CDPVoice* g_pDPVoice;
extern platform::CriticalSection* g_csDPlay;  // from the session's constructor to its destructor
// Lives with the module: a replacing voice object is built before the old
// one goes, so one lock per object would be swapped under a waiting thread.
extern platform::CriticalSection g_csVoice;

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

// Holds g_csDPlay for a scope (nothing when no session object exists).
class DPlayLock {
 public:
  DPlayLock() : cs_(g_csDPlay) {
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
