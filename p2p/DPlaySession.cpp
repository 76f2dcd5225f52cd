#include "p2p/DPlaySession.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hostapi/HostTable.h"
#include "p2p/AddressText.h"
#include "p2p/ComObjects.h"
#include "p2p/HostList.h"
#include "p2p/P2PState.h"
#include "p2p/SessionWindow.h"
#include "p2p/Voice.h"
#include "platform/HostThread.h"
#include "platform/ThreadCancel.h"
#include "platform/Time.h"
#include "dplay/Com.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"

namespace {
// The key command of push-to-talk that the host binds for us.
constexpr uint32_t kVoiceKeyCommand = FourCC("p2pV");

HRESULT NewAddress(IDirectPlay8Address** out) {
  return CreateObject(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, out);
}

// DirectPlay wants the size in bytes with the terminator counted: a text of 4 characters gives 2 *
// (4 + 1) = 10.
HRESULT AddText(IDirectPlay8Address* a, const char16_t* name, const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return a->AddComponent(name, text, DWORD(2 * (n + 1)), DPNA_DATATYPE_STRING);
}

HRESULT AddNumber(IDirectPlay8Address* a, const char16_t* name, DWORD value) {
  return a->AddComponent(name, &value, sizeof value, DPNA_DATATYPE_DWORD);
}

// Replaces the voice object; the old one goes outside g_p2pState.dplayLock's reach of
// its handlers (they look g_p2pState.voice up under the lock).
void ReplaceVoice(CDPVoice* voice) {
  CDPVoice* old = g_p2pState.voice;
  g_p2pState.voice = voice;
  delete old;
}

void DropVoice() {
  CDPVoice* old;
  {
    DPlayLock lock;
    old = g_p2pState.voice;
    g_p2pState.voice = nullptr;
  }
  delete old;
}

// Holds just what searching and dialling need, the structure size and the application's GUID.
// HostSession adds the flags, the player limit and the session name to its own copy.
DPN_APPLICATION_DESC MeruDescription() {
  DPN_APPLICATION_DESC d{};
  d.dwSize = 72;
  d.guidApplication = kMeruApplication;
  return d;
}
}  // namespace

bool HostNameFits(const char* name) {
  if (std::strlen(name) <= kMaxHostName) return true;
  static_assert(kMaxHostName == 19, "the message names the limit");
  ShowMessage("MERU : host name %s refused: longer than 19 characters", name);
  return false;
}

void SetPeerModelName(const char* name) {
  std::snprintf(g_p2pState.peerModelName, sizeof g_p2pState.peerModelName, "%s", name ? name : "");
}

CDPlaySession::CDPlaySession(const char* callsign) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  g_p2pState.dplayLock = new platform::CriticalSection;
  sendBuffer = {sizeof positionBytes, positionBytes};
  positionMsg.senderTime = 0;
  ToWide(callsign, ownName, 15);
  std::snprintf(ownCallsign, sizeof ownCallsign, "%s", callsign ? callsign : "");
  sendInterval = 150;
  sendTimeout = 75;
  g_p2pState.sendInterval = 0.15f;
}

CDPlaySession::~CDPlaySession() {
  if (g_p2pState.peer) g_p2pState.peer->CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
  g_p2pState.connectHandle = 0;
  enumHandle = joinerEnumHandle = 0;
  searching = 0;
  active = 0;
  g_p2pState.hosting = 0;
  if (g_p2pState.natResolver) g_p2pState.natResolver->Close(0);
  DropVoice();
  if (g_p2pState.peer) g_p2pState.peer->Close(0);
  ReleaseAndClear(g_p2pState.peer);
  ReleaseAndClear(g_p2pState.deviceAddress);
  ReleaseAndClear(g_p2pState.hostAddress);
  ReleaseAndClear(g_p2pState.natResolver);
  delete g_p2pState.dplayLock;
  g_p2pState.dplayLock = nullptr;
  CoUninitialize();
}

HRESULT CDPlaySession::InitializePeer() {
  HRESULT hr = CreateObject(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer, &g_p2pState.peer);
  if (FAILED(hr)) return hr;
  hr = g_p2pState.peer->Initialize(nullptr, DPlayMessageHandler, DPNINITIALIZE_DISABLEPARAMVAL);
  if (FAILED(hr)) return hr;
  if (natEnabled && !g_p2pState.natResolver) {
    hr = StartNATResolver();
    if (FAILED(hr)) natEnabled = 0;
  }
  return hr;
}

HRESULT CDPlaySession::CreatePeer(int voiceEnabledArg) {
  ReleaseAndClear(g_p2pState.peer);
  voiceEnabled = voiceEnabledArg;
  return InitializePeer();
}

HRESULT CDPlaySession::StartNATResolver() {
  ReleaseAndClear(g_p2pState.natResolver);
  HRESULT hr = CreateObject(CLSID_DirectPlay8NATResolver, IID_IDirectPlay8NATResolver,
                            &g_p2pState.natResolver);
  if (FAILED(hr)) return hr;
  hr = g_p2pState.natResolver->Initialize(nullptr, DPlayMessageHandler,
                                          DPNINITIALIZE_DISABLEPARAMVAL);
  if (FAILED(hr)) return hr;
  hr = g_p2pState.natResolver->Start(nullptr, 0, 0);
  if (FAILED(hr)) return hr;
  DWORD n = 0;
  g_p2pState.natResolver->GetAddresses(nullptr, &n, 0);
  auto** list = new IDirectPlay8Address*[n ? n : 1]();
  hr = g_p2pState.natResolver->GetAddresses(list, &n, 0);
  std::u16string joined;
  for (DWORD i = 0; SUCCEEDED(hr) && i < n; ++i) {
    std::string text = AddressText(list[i]);
    if (text.empty()) continue;
    std::u16string entry(text.begin(), text.end());
    if (i < n - 1) entry += u',';
    if (joined.size() + entry.size() <= 511) joined += entry;
  }
  std::memcpy(natResolverList, joined.c_str(), 2 * (joined.size() + 1));
  for (DWORD i = 0; i < n; ++i)
    if (list[i]) list[i]->Release();
  delete[] list;
  return hr;
}

HRESULT CDPlaySession::BuildDeviceAddress(int hosting) {
  ReleaseAndClear(g_p2pState.deviceAddress);
  HRESULT hr = NewAddress(&g_p2pState.deviceAddress);
  if (FAILED(hr)) return hr;
  IDirectPlay8Address* a = g_p2pState.deviceAddress;
  if (FAILED(hr = a->SetSP(&CLSID_DP8SP_TCPIP))) return hr;
  if (natEnabled) {
    if (natResolverList[0] && FAILED(hr = AddText(a, u"natresolver", natResolverList))) return hr;
    if (FAILED(hr = AddText(a, u"natresolveruserstring", NATResolverUserString))) return hr;
  }
  if (FAILED(hr = AddNumber(a, u"traversalmode", kTraversalMode))) return hr;
  return AddNumber(a, u"port", hosting ? kHostPort : kJoinPort);
}

namespace {
// A search target: the host name (all of the own network when empty) and port.
HRESULT MakeSearchAddress(const char* hostName, DWORD port, IDirectPlay8Address** out) {
  // The caller owns *out even when this fails, since a later step can fail after the address was
  // made. StartHostSearch therefore releases its address whatever the result.
  HRESULT hr = NewAddress(out);
  if (FAILED(hr)) return hr;
  IDirectPlay8Address* a = *out;
  if (FAILED(hr = a->SetSP(&CLSID_DP8SP_TCPIP))) return hr;
  if (FAILED(hr = AddNumber(a, u"traversalmode", kTraversalMode))) return hr;
  if (FAILED(hr = AddNumber(a, u"port", port))) return hr;
  if (hostName && hostName[0]) {
    // A longer name is refused here, as ToWide would silently cut it to 19 characters.
    if (std::strlen(hostName) > kMaxHostName) return DPNERR_INVALIDHOSTADDRESS;
    WCHAR wide[kMaxHostName + 1];
    ToWide(hostName, wide, kMaxHostName + 1);
    hr = AddText(a, u"hostname", wide);
  }
  return hr;
}
}  // namespace

HRESULT CDPlaySession::BuildHostAddress(const char* hostName) {
  ReleaseAndClear(g_p2pState.hostAddress);
  return MakeSearchAddress(hostName, kHostPort, &g_p2pState.hostAddress);
}

HRESULT CDPlaySession::PublishPeerInfo() {
  ObjectRef user{};
  HostGetUserAircraft(&user);
  std::memset(&peerData, 0, sizeof peerData);
  SPosition position{};
  HostGetObjectPosition(&user, &position);
  peerData.position = PeerPlace(position);
  std::snprintf(peerData.modelFile, sizeof peerData.modelFile, "%s.cvx", g_p2pState.peerModelName);
  peerInfo = {};
  peerInfo.dwSize = 24;
  peerInfo.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
  peerInfo.pwszName = ownName;
  wire::Write(peerData, peerDataBytes);
  peerInfo.pvData = peerDataBytes;
  peerInfo.dwDataSize = sizeof peerDataBytes;
  if (!g_p2pState.peer) return DPNERR_NOTINITIALIZED;
  return g_p2pState.peer->SetPeerInfo(&peerInfo, nullptr, nullptr, DPNSETPEERINFO_SYNC);
}

HRESULT CDPlaySession::HostSession() {
  if (g_p2pState.playerList) g_p2pState.playerList->EmptyIfEnded();  // the last session's peers
  if (FAILED(PublishPeerInfo()) || FAILED(BuildDeviceAddress(1))) return E_FAIL;
  WCHAR name[50];
  std::string text = std::string(ownCallsign) + kSessionSuffix;
  ToWide(text.c_str(), name, 50);
  DPN_APPLICATION_DESC d = MeruDescription();
  d.dwFlags = kSessionFlags;
  d.dwMaxPlayers = kMaxPlayers;
  d.pwszSessionName = name;
  HRESULT hr =
      g_p2pState.peer->Host(&d, &g_p2pState.deviceAddress, 1, nullptr, nullptr, nullptr, 0);
  if (SUCCEEDED(hr)) {
    g_p2pState.hosting = 1;
    active = 1;
    SetSessionStatus("* Hosting *");
    if (voiceEnabled) {
      ReplaceVoice(new CDPVoice(g_p2pState.peer));
      g_p2pState.voice->StartVoice(1);
    }
    ShowMessage("MERU : host session created on YOUR COMPUTER, players can connect the session !");
  } else if (hr == DPNERR_INVALIDPARAM) {
    ShowMessage("MERU : FAILED to create host session - INVALID PARAM");
  } else if (hr == DPNERR_PORTUNAVAILABLE) {
    ShowMessage("MERU : FAILED to create host session - Port 6073 in use");
  } else if (hr == DPNERR_INVALIDDEVICEADDRESS) {
    ShowMessage("MERU : FAILED to create host session - INVALID ADDRESS");
  }
  return hr;
}

HRESULT CDPlaySession::StartHostSearch() {
  if (searching) return 0;
  {
    DPlayLock lock;
    if (g_p2pState.hostList) g_p2pState.hostList->Empty();
  }
  HRESULT hr = BuildDeviceAddress(0);
  if (FAILED(hr)) return hr;
  char target[256] = "";
  HostGetText(kSessionWindow, sessionwin::kAddress, target, sizeof target);
  if (!HostNameFits(target)) return DPNERR_INVALIDHOSTADDRESS;
  if (FAILED(hr = BuildHostAddress(target[0] ? target : nullptr))) return hr;
  if (!g_p2pState.peer) return DPNERR_NOTINITIALIZED;
  DPN_APPLICATION_DESC d = MeruDescription();
  hr = g_p2pState.peer->EnumHosts(&d, g_p2pState.hostAddress, g_p2pState.deviceAddress, nullptr, 0,
                                  INFINITE, 0, 0, nullptr, &enumHandle, 0);
  static const struct {
    HRESULT code;
    const char* text;
  } kFailures[] = {
      {DPNERR_INVALIDPARAM, "MERU : host session query FAILED, DPNERR_INVALIDPARAM"},
      {DPNERR_ENUMQUERYTOOLARGE, "MERU : host session query FAILED, DPNERR_ENUMQUERYTOOLARGE"},
      {DPNERR_INVALIDDEVICEADDRESS,
       "MERU : host session query FAILED, DPNERR_INVALIDDEVICEADDRESS"},
      {DPNERR_INVALIDFLAGS, "MERU : host session query FAILED, DPNERR_INVALIDFLAGS"},
      {DPNERR_INVALIDHOSTADDRESS, "MERU : host session query FAILED, DPNERR_INVALIDHOSTADDRESS"},
  };
  if (FAILED(hr)) {
    for (const auto& f : kFailures)
      if (f.code == hr) ShowMessage(f.text);
  } else {
    searching = 1;
    // A host that took over a session answers on the joiners' port.
    IDirectPlay8Address* joiners = nullptr;
    if (SUCCEEDED(MakeSearchAddress(target[0] ? target : nullptr, kJoinPort, &joiners)))
      g_p2pState.peer->EnumHosts(&d, joiners, g_p2pState.deviceAddress, nullptr, 0, INFINITE, 0, 0,
                                 nullptr, &joinerEnumHandle, 0);
    if (joiners) joiners->Release();
  }
  return hr;
}

void CDPlaySession::StopHostSearch() {
  for (DPNHANDLE* handle : {&enumHandle, &joinerEnumHandle})
    if (*handle != 0 && searching) {
      if (g_p2pState.peer && SUCCEEDED(g_p2pState.peer->CancelAsyncOperation(*handle, 0)))
        *handle = 0;
    }
  searching = 0;
}

bool CDPlaySession::ConnectToHost(const char* text) {
  if (!text) return false;
  if (g_p2pState.playerList) g_p2pState.playerList->EmptyIfEnded();  // the last session's peers
  WCHAR wide[128];
  ToWide(text, wide, 128);
  CDPHostEntry* entry = g_p2pState.hostList ? g_p2pState.hostList->Find(wide) : nullptr;
  if (!entry && !HostNameFits(text)) return false;
  if (FAILED(PublishPeerInfo()) || FAILED(BuildDeviceAddress(0))) return true;
  HRESULT hr = E_FAIL;
  dialledPort = 0;
  if (entry) {
    hr = g_p2pState.peer->Connect(&entry->desc, entry->address, g_p2pState.deviceAddress, nullptr,
                                  nullptr, nullptr, 0, nullptr, nullptr, &g_p2pState.connectHandle,
                                  0);
  } else {
    std::snprintf(dialledName, sizeof dialledName, "%s", text);
    hr = Dial(kHostPort);
  }
  if (SUCCEEDED(hr)) SetSessionStatus("* Try Connecting *");
  return true;
}

HRESULT CDPlaySession::Dial(DWORD port) {
  IDirectPlay8Address* address = nullptr;
  HRESULT hr = NewAddress(&address);
  if (FAILED(hr)) return hr;
  WCHAR host[kMaxHostName + 1];
  ToWide(dialledName, host, kMaxHostName + 1);
  if (SUCCEEDED(hr = address->SetSP(&CLSID_DP8SP_TCPIP)) &&
      SUCCEEDED(hr = AddNumber(address, u"port", port)) &&
      SUCCEEDED(hr = AddText(address, u"hostname", host))) {
    DPN_APPLICATION_DESC d = MeruDescription();
    hr = g_p2pState.peer->Connect(&d, address, g_p2pState.deviceAddress, nullptr, nullptr, nullptr,
                                  0, nullptr, nullptr, &g_p2pState.connectHandle, 0);
  }
  address->Release();
  dialledPort = SUCCEEDED(hr) ? port : 0;
  return hr;
}

bool CDPlaySession::RedialOnJoinPort(HRESULT failure) {
  if (dialledPort != kHostPort || !g_p2pState.peer) return false;
  if (failure != DPNERR_TIMEDOUT && failure != DPNERR_NOCONNECTION) return false;
  ShowMessage("MERU : no host answers on port 7463 of %s, trying port 7464", dialledName);
  return SUCCEEDED(Dial(kJoinPort));
}

HRESULT CDPlaySession::Disconnect() {
  try {
    // A connection still waiting for the host thread is given up as well.
    if (!active && !g_p2pState.hosting && !connectedWaiting.exchange(0)) return 0;
    active = 0;
    if (g_p2pState.peer) g_p2pState.peer->CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
    g_p2pState.connectHandle = 0;
    enumHandle = joinerEnumHandle = 0;
    dialledPort = 0;
    searching = 0;
    DropVoice();
    g_p2pState.hosting = 0;
    if (g_p2pState.peer) g_p2pState.peer->Close(0);
    ReleaseAndClear(g_p2pState.peer);
    {
      DPlayLock lock;
      if (g_p2pState.playerList) g_p2pState.playerList->Empty();
      if (g_p2pState.hostList) g_p2pState.hostList->Empty();
    }
    ShowMessage("MERU : Disconnected from current session");
    SetSessionStatus("Disconnected");
    voiceEnabled = HostGetCheckbox(kMainWindow, mainwin::kPeerVoice) != 0;
    return InitializePeer();
  } catch (...) {
    if (platform::UnwindingForCancel()) throw;
    ShowMessage("MERU : EXCEPTION caught in CDPlaySession::Disconnect( )");
    return 0;
  }
}

void CDPlaySession::TakeHandedOver() {
  platform::AssertHostThread();
  if (connectedWaiting.exchange(0)) {
    DPlayLock lock;
    SetActive(1);  // alerts as well
    alertWaiting = 0;
  }
  if (alertWaiting.exchange(0)) PersonalAlert();
}

void CDPlaySession::SetActive(int activeArg) {
  active = activeArg;
  if (voiceEnabled && activeArg) {
    ReplaceVoice(new CDPVoice(g_p2pState.peer));
    g_p2pState.voice->StartVoice(0);
  }
  if (activeArg) {
    searching = 0;
    PersonalAlert();
  }
}

void CDPlaySession::SetSendInterval(unsigned ms) {
  sendInterval = uint16_t(ms);
  g_p2pState.sendInterval = float(ms * 0.001);
  unsigned timeout = unsigned(ms * 0.6);
  sendTimeout = uint16_t(timeout < 10 ? 10 : timeout);
}

void CDPlaySession::SendPosition() {
  // The slots change on DirectPlay's threads: read them under the lock.
  DPNID firstPlayer = 0;
  {
    DPlayLock lock;
    if (!g_p2pState.playerList || g_p2pState.playerList->Count() <= 0 || !g_p2pState.peer) return;
    firstPlayer = g_p2pState.playerList->FirstPlayerId();
  }
  ObjectRef user{};
  HostGetUserAircraft(&user);
  // What the host leaves unanswered stays as last sent.
  SVector motion = HostVector(positionMsg.motion),
          orientation = HostVector(positionMsg.orientation);
  SPosition position = HostPosition(positionMsg.position);
  HostGetObjectMotion(&user, &motion);
  HostGetObjectOrientation(&user, &orientation);
  HostGetObjectPosition(&user, &position);
  positionMsg.motion = PeerVector(motion);
  positionMsg.orientation = PeerVector(orientation);
  positionMsg.position = PeerPlace(position);
  positionMsg.senderTime = platform::GetTickCount();
  positionMsg.reserved = 0;
  wire::Write(positionMsg, positionBytes);
  DPNHANDLE handle = 0;
  lastSendResult =
      g_p2pState.peer->SendTo(DPNID_ALL_PLAYERS_GROUP, &sendBuffer, 1, sendTimeout, nullptr,
                              &handle, DPNSEND_NOCOMPLETE | DPNSEND_NOLOOPBACK);
  switch (lastSendResult) {
    case DPNERR_INVALIDPARAM: ShowMessage("g_pDP->SendTo(), DPNERR_INVALIDPARAM"); break;
    case DPNERR_CONNECTIONLOST: ShowMessage("g_pDP->SendTo(), DPNERR_CONNECTIONLOST"); break;
    case DPNERR_INVALIDFLAGS: ShowMessage("g_pDP->SendTo(), DPNERR_INVALIDFLAGS"); break;
    case DPNERR_INVALIDPLAYER: ShowMessage("g_pDP->SendTo(), DPNERR_INVALIDPLAYER"); break;
    default: break;
  }
  if (HostIsWindowOpen(kSessionWindow)) {
    if (!firstPlayer) return;
    DWORD messages = 0;
    g_p2pState.peer->GetSendQueueInfo(firstPlayer, &messages, nullptr, 0);
    HostSetControlNumber(kSessionWindow, sessionwin::kWaitingMessages, int32_t(messages));
  }
}

void CreateP2PObjects(int32_t) {
  char callsign[15] = "";
  HostReadSettingString(kSettingsSection, kKeyCallsign, callsign, sizeof callsign);
  int voice = HostGetCheckbox(kMainWindow, mainwin::kPeerVoice) != 0;
  if (!g_p2pState.hostList) g_p2pState.hostList = new (std::nothrow) CDPHostList;
  if (!g_p2pState.playerList) g_p2pState.playerList = new (std::nothrow) CDPPlayerList;
  if (!g_p2pState.session) g_p2pState.session = new (std::nothrow) CDPlaySession(callsign);
  if (!g_p2pState.session || !g_p2pState.hostList || !g_p2pState.playerList) {
    ShowMessage("MERU : FATAL MEMORY ERROR, PLEASE EXIT NOW !");
    return;
  }
  DPlayLock lock;
  if (FAILED(g_p2pState.session->CreatePeer(voice))) {
    ShowMessage("MERU : Init FAILED");
  } else if (HostIsKeyCommandBound(kVoiceKeyCommand) == 0) {
    HostBindKeyCommand(kVoiceKeyCommand, "P2P voice transmit", 15, 1);
  }
}

void DestroyP2PObjects() {
  delete g_p2pState.session;
  g_p2pState.session = nullptr;
  if (g_p2pState.playerList) g_p2pState.playerList->Empty();
  delete g_p2pState.playerList;
  g_p2pState.playerList = nullptr;
  if (g_p2pState.hostList) g_p2pState.hostList->Empty();
  delete g_p2pState.hostList;
  g_p2pState.hostList = nullptr;
}
