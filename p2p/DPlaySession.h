// The MERU session object: the DirectPlay 8 peer, hosting, searching,
// joining and leaving, and the own position sent to the peers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "p2p/PlayerList.h"
#include "dplay/DPlay8.h"

// The longest host name or address dialled or searched (characters).
constexpr size_t kMaxHostName = 19;

class CDPlaySession {
 public:
  explicit CDPlaySession(const char* callsign);
  virtual ~CDPlaySession();
  CDPlaySession(const CDPlaySession&) = delete;
  CDPlaySession& operator=(const CDPlaySession&) = delete;

  HRESULT CreatePeer(int voiceEnabledArg);
  HRESULT StartNATResolver();
  HRESULT BuildDeviceAddress(int hosting);
  HRESULT BuildHostAddress(const char* hostName);
  HRESULT PublishPeerInfo();
  HRESULT HostSession();
  HRESULT StartHostSearch();
  void StopHostSearch();
  // False when the text is neither a listed session nor a name to dial.
  bool ConnectToHost(const char* text);
  // After a failed connection: true when the dialled name is tried again on
  // the joiners' port, where a host that took over a session listens.
  bool RedialOnJoinPort(HRESULT failure);
  HRESULT Disconnect();
  void SetActive(int activeArg);
  // Left by the handler workers to the host thread's next idle call, which
  // TakeHandedOver does: host calls (the sound, the window) and the voice
  // objects stay on the host thread.
  void HandOverConnected() { connectedWaiting = 1; }
  void HandOverAlert() { alertWaiting = 1; }
  bool HandedOver() const { return connectedWaiting || alertWaiting; }
  void TakeHandedOver();
  void SetSendInterval(unsigned ms);
  void SendPosition();

  DPNID ownPlayerId = 0;
  WCHAR ownName[15] = {};
  WCHAR natResolverList[512] = {};
  char ownCallsign[15] = "";
  std::atomic<int> active{0};
  std::atomic<int> searching{0};
  std::atomic<int> connectedWaiting{0};  // a connection completed on a worker
  std::atomic<int> alertWaiting{0};      // a personal alert asked for on a worker
  int natEnabled = 1;
  int voiceEnabled = 0;
  DPN_PLAYER_INFO peerInfo{};
  DPNHANDLE enumHandle = 0;
  DPNHANDLE joinerEnumHandle = 0;           // the same search on the joiners' port
  char dialledName[kMaxHostName + 1] = "";  // the typed name last dialled, and its port
  DWORD dialledPort = 0;
  wire::DPPeerData peerData{};
  uint8_t peerDataBytes[sizeof(wire::DPPeerData)] = {};  // as published
  DPN_BUFFER_DESC sendBuffer{};                          // over positionBytes
  wire::DPPositionMsg positionMsg{};
  uint8_t positionBytes[sizeof(wire::DPPositionMsg)] = {};  // as last sent
  uint16_t sendInterval = 150;
  uint16_t sendTimeout = 75;
  HRESULT lastSendResult = S_OK;

 private:
  HRESULT InitializePeer();
  HRESULT Dial(DWORD port);
};

// True when name fits; else one history line says it is refused: cut, it
// would name another host.
bool HostNameFits(const char* name);

// The peer model name of the own aircraft choice (at most 9 characters):
// published as "<name>.cvx"; empty until the pilot chooses.
void SetPeerModelName(const char* name);

void CreateP2PObjects(int32_t owner);
void DestroyP2PObjects();
HRESULT DPlayMessageHandler(void* context, DWORD messageType, void* message);
