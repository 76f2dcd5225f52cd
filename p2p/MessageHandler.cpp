// DirectPlay's messages, on its worker threads: they only file events; the
// simulator work follows on the host's thread.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "p2p/AddressText.h"
#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PState.h"
#include "p2p/SessionWindow.h"
#include "dplay/WideText.h"
#include "plugin/History.h"

namespace {

// DirectPlay's context pointer carries a slot number and is never followed as a pointer.
// OnCreatePlayer stores it, and later messages of the same player bring it back for SlotOf.
void* ContextOf(intptr_t slot) { return reinterpret_cast<void*>(slot); }
intptr_t SlotOf(void* context) { return reinterpret_cast<intptr_t>(context); }

// The peer's info in a buffer of its own, or empty when it cannot be had.
std::vector<uint64_t> FetchPeerInfo(DPNID player, bool waitWhileConnecting) {
  DWORD size = 0;
  HRESULT hr;
  do {
    size = 0;
    hr = g_p2pState.peer->GetPeerInfo(player, nullptr, &size, 0);
  } while (waitWhileConnecting && hr == DPNERR_CONNECTING);
  if (hr != DPNERR_BUFFERTOOSMALL || size < sizeof(DPN_PLAYER_INFO)) return {};
  std::vector<uint64_t> buffer((size + 7) / 8, 0);
  auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
  info->dwSize = 24;
  if (FAILED(g_p2pState.peer->GetPeerInfo(player, info, &size, 0))) return {};
  return buffer;
}

void CopyPeerData(const DPN_PLAYER_INFO& info, wire::DPPeerData* out) {
  *out = wire::ReadPeerData(info.pvData, info.dwDataSize);
}

// Where others reach the session hosted here: its name and this player's
// address ("hostname:port"; 0.0.0.0 when bound to every address).
void ShowWhereOthersJoin() {
  IDirectPlay8Address* address = nullptr;
  if (!g_p2pState.peer ||
      FAILED(g_p2pState.peer->GetPeerAddress(g_p2pState.session->ownPlayerId, &address, 0)) ||
      !address)
    return;
  std::string text = AddressText(address);
  address->Release();
  if (text.empty()) return;
  std::string session = std::string(g_p2pState.session->ownCallsign) + kSessionSuffix;
  if (text.rfind("0.0.0.0:", 0) == 0)
    text = "port " + text.substr(8) + " of any address of this computer";
  ShowMessage("%s", ("MERU : session " + session + ": others search or dial " + text).c_str());
}

void OnCreatePlayer(DPNMSG_CREATE_PLAYER* m) {
  DPlayLock lock;
  // Whatever fails below, this peer's messages find no slot.
  m->pvPlayerContext = ContextOf(kNoSlot);
  if (!g_p2pState.peer || !g_p2pState.session || !g_p2pState.playerList) return;
  std::vector<uint64_t> buffer = FetchPeerInfo(m->dpnidPlayer, true);
  if (buffer.empty()) return;
  const auto& info = *reinterpret_cast<const DPN_PLAYER_INFO*>(buffer.data());
  // The own player by its flag: a remote peer may carry our callsign (or
  // none, as we may).
  if (info.dwPlayerFlags & DPNPLAYER_LOCAL) {
    g_p2pState.session->ownPlayerId = m->dpnidPlayer;
    if (g_p2pState.hosting) ShowWhereOthersJoin();
    return;
  }
  auto* peer = new (std::nothrow) DPPeerInfo;
  if (!peer) return;
  peer->playerId = m->dpnidPlayer;
  std::u16string name = dplay::WideFrom(info.pwszName, 13);
  std::memcpy(peer->name, name.c_str(), 2 * (name.size() + 1));
  CopyPeerData(info, &peer->peerData);
  IDirectPlay8Address* address = nullptr;
  std::string text;
  if (SUCCEEDED(g_p2pState.peer->GetPeerAddress(m->dpnidPlayer, &address, 0)) && address) {
    text = AddressText(address);
    address->Release();
  }
  std::u16string wideText(text.begin(), text.end());
  int i = g_p2pState.playerList->AddPeer(peer, wideText.c_str(),
                                         (info.dwPlayerFlags & DPNPLAYER_HOST) ? 1 : 0);
  CDPPlayer* slot = g_p2pState.playerList->Slot(i);
  if (slot && slot->peerInfo->playerId == m->dpnidPlayer) m->pvPlayerContext = ContextOf(i);
}

void OnReceive(const DPNMSG_RECEIVE* m) {
  DPlayLock lock;
  if (!g_p2pState.playerList) return;
  CDPPlayer* slot = g_p2pState.playerList->Slot(SlotOf(m->pvPlayerContext));
  if (!slot) return;
  // A shorter message brings its first fields only, over the last one's.
  wire::DPPositionMsg candidate = slot->lastMessage;
  if (!wire::ReadPositionMsg(m->pReceiveData, m->dwReceiveDataSize, &candidate)) return;
  if (candidate.senderTime <= slot->lastSenderTime) return;
  // Outside input: a message that would put the aircraft nowhere is dropped.
  if (!PlausiblePositionMsg(candidate)) return;
  slot->lastMessage = candidate;
  slot->positionReceived = 1;
}

// Why a connection failed, in the pilot's words.
const char* ConnectFailure(HRESULT hr) {
  switch (hr) {
    case DPNERR_HOSTREJECTEDCONNECTION: return "the host refused it";
    case DPNERR_SESSIONFULL: return "the session is full";
    case DPNERR_INVALIDAPPLICATION: return "no MERU session there";
    case DPNERR_TIMEDOUT: return "no answer";
    case DPNERR_NOCONNECTION: return "no connection";
    default: return "DirectPlay error";
  }
}

void OnConnectComplete(const DPNMSG_CONNECT_COMPLETE* m) {
  DPlayLock lock;
  if (!g_p2pState.session) return;
  if (m->hResultCode == 0) {
    g_p2pState.session->HandOverConnected();
    ShowMessage("MERU : Connection to distant HOST SUCCEEDED");
    SetSearchState(0);
    SetSessionStatus("* Connected to Host session *");
  } else if (FAILED(m->hResultCode)) {
    if (g_p2pState.session->RedialOnJoinPort(m->hResultCode)) return;
    // A joiner who cannot get in is told so, not left waiting.
    ShowMessage("MERU : Connection to distant HOST FAILED: %s", ConnectFailure(m->hResultCode));
    SetSessionStatus("Disconnected");
  }
}

void OnEnumResponse(const DPNMSG_ENUM_HOSTS_RESPONSE* m) {
  DPlayLock lock;
  if (!g_p2pState.hostList || !m->pApplicationDescription) return;
  CDPHostEntry* entry = CDPHostList::MakeEntry(*m->pApplicationDescription, m->pAddressSender);
  std::u16string name = entry->sessionName;
  if (!g_p2pState.hostList->Append(entry)) return;
  AddSessionLine(name.c_str());
  if (g_p2pState.session) g_p2pState.session->HandOverAlert();
}

void OnHostMigrate(const DPNMSG_HOST_MIGRATE* m) {
  if (g_p2pState.session && m->dpnidNewHost == g_p2pState.session->ownPlayerId) {
    {
      DPlayLock lock;
      g_p2pState.hosting = 1;
      SetSessionStatus("* Hosting * (migration)");
    }
    ShowMessage("MERU : You are the new HOST ! (DPN_MSGID_HOST_MIGRATE) ");
    DPlayLock lock;
    ShowWhereOthersJoin();
  } else {
    ShowMessage("MERU : HOST MIGRATION, it's not for you this time ;-) (DPN_MSGID_HOST_MIGRATE) ");
  }
}

void OnPeerInfo(const DPNMSG_PEER_INFO* m) {
  if (!g_p2pState.session || m->dpnidPeer == g_p2pState.session->ownPlayerId) return;
  DPlayLock lock;
  if (!g_p2pState.peer || !g_p2pState.playerList) return;
  CDPPlayer* slot = g_p2pState.playerList->Slot(SlotOf(m->pvPlayerContext));
  if (!slot) return;
  std::vector<uint64_t> buffer = FetchPeerInfo(m->dpnidPeer, false);
  if (buffer.empty()) return;
  CopyPeerData(*reinterpret_cast<const DPN_PLAYER_INFO*>(buffer.data()), &slot->peerInfo->peerData);
  slot->aircraftChanged = 1;
}

}  // namespace

const WCHAR NATResolverUserString[18] = u"CorvaLinkMERU-321";
static_assert(sizeof NATResolverUserString / sizeof(WCHAR) == 18, "17 characters and the end");

HRESULT DPlayMessageHandler(void*, DWORD type, void* message) {
  if (!message) return S_OK;
  switch (type) {
    case DPN_MSGID_CONNECT_COMPLETE:
      OnConnectComplete(static_cast<DPNMSG_CONNECT_COMPLETE*>(message));
      break;
    case DPN_MSGID_CREATE_PLAYER:
      OnCreatePlayer(static_cast<DPNMSG_CREATE_PLAYER*>(message));
      break;
    case DPN_MSGID_DESTROY_PLAYER: {
      DPlayLock lock;
      auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
      if (g_p2pState.playerList)
        if (CDPPlayer* slot = g_p2pState.playerList->Slot(SlotOf(m->pvPlayerContext)))
          slot->left = 1;
      break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
      OnEnumResponse(static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
      break;
    case DPN_MSGID_HOST_MIGRATE: OnHostMigrate(static_cast<DPNMSG_HOST_MIGRATE*>(message)); break;
    case DPN_MSGID_PEER_INFO: OnPeerInfo(static_cast<DPNMSG_PEER_INFO*>(message)); break;
    case DPN_MSGID_RECEIVE: OnReceive(static_cast<DPNMSG_RECEIVE*>(message)); break;
    case DPN_MSGID_TERMINATE_SESSION: {
      DPlayLock lock;
      // The aircraft go on the host thread, at the next idle call.
      if (g_p2pState.playerList) g_p2pState.playerList->sessionEnded = 1;
      if (g_p2pState.session) {
        g_p2pState.session->connectedWaiting = 0;
        g_p2pState.session->SetActive(0);
      }
      break;
    }
    case DPN_MSGID_NAT_RESOLVER_QUERY: {
      const WCHAR* user = static_cast<DPNMSG_NAT_RESOLVER_QUERY*>(message)->pwszUserString;
      if (!user || dplay::WideFrom(user, 64) != std::u16string(NATResolverUserString))
        return E_FAIL;
      return S_OK;
    }
    default: break;
  }
  return S_OK;
}
