// The peer object's operations, called by the application on its threads.
// Network work is posted to the endpoint's service thread (PeerLinks.cpp).
#include "Peer.h"

#include "dplay/Address.h"
#include "Classes.h"
#include "dplay/Machine.h"
#include "dplay/WideText.h"

namespace dplay {

struct Peer::DiagFace : IDirectPlay8Diagnostics {
  explicit DiagFace(Peer* p) : peer(p) {}
  HRESULT QueryInterface(REFIID iid, void** o) override { return peer->QueryInterface(iid, o); }
  ULONG AddRef() override { return peer->AddRef(); }
  ULONG Release() override { return peer->Release(); }
  HRESULT GetCounters(DPN_DIAG_COUNTERS* c) override {
    if (!c) return E_POINTER;
    peer->Counters(c);
    return S_OK;
  }
  Peer* peer;
};

struct Peer::VoiceFace : IVoiceCarriage {
  explicit VoiceFace(Peer* p) : peer(p) {}
  HRESULT QueryInterface(REFIID iid, void** o) override { return peer->QueryInterface(iid, o); }
  ULONG AddRef() override { return peer->AddRef(); }
  ULONG Release() override { return peer->Release(); }
  void AttachVoice(uint8_t role, VoiceSink* s) override { peer->AttachVoice(role, s); }
  void DetachVoice(uint8_t role, VoiceSink* s) override { peer->DetachVoice(role, s); }
  HRESULT SendVoice(DPNID to, uint8_t role, const uint8_t* d, size_t n, bool rel) override {
    return peer->SendVoice(to, role, d, n, rel);
  }
  DPNID LocalPlayer() override { return peer->LocalPlayer(); }
  DPNID HostPlayer() override { return peer->HostPlayer(); }
  Peer* peer;
};

IUnknown* CreatePeerObject() { return static_cast<IDirectPlay8Peer*>(new Peer); }

Peer::Peer()
    : ComObject(IID_IDirectPlay8Peer),
      diagFace_(std::make_unique<DiagFace>(this)),
      voiceFace_(std::make_unique<VoiceFace>(this)) {}

Peer::~Peer() {
  if (initialized_) Close(0);
  if (endpoint_) endpoint_->Stop();
  dispatcher_.Stop();
}

HRESULT Peer::QueryOther(REFIID iid, void** object) {
  if (iid == IID_IDirectPlay8Diagnostics) {
    AddRef();
    *object = diagFace_.get();
    return S_OK;
  }
  if (iid == IID_IVoiceCarriage) {
    AddRef();
    *object = voiceFace_.get();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Peer::Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) {
  if (!handler) return DPNERR_INVALIDPARAM;
  std::lock_guard lock(mutex_);
  if (initialized_) return DPNERR_ALREADYINITIALIZED;
  handler_ = handler;
  context_ = context;
  initialized_ = true;
  dispatcher_.Start();
  return S_OK;
}

HRESULT Peer::OpenEndpoint(IDirectPlay8Address* device, uint16_t defaultPort) {
  if (!device) return DPNERR_INVALIDDEVICEADDRESS;
  GUID sp{};
  if (FAILED(device->GetSP(&sp)) || sp != CLSID_DP8SP_TCPIP) return DPNERR_INVALIDDEVICEADDRESS;
  std::u16string host;
  std::string ipText = AddressString(device, "hostname", &host) ? Narrow(host) : Machine().address;
  uint32_t ip = 0;
  if (!ipText.empty() && !ParseIp(ipText, &ip)) return DPNERR_INVALIDDEVICEADDRESS;
  DWORD port = defaultPort;
  AddressDword(device, "port", &port);
  if (port > 0xFFFF) return DPNERR_INVALIDDEVICEADDRESS;

  std::unique_ptr<Endpoint> old;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return DPNERR_NOTINITIALIZED;
    if (endpoint_ && endpoint_->Ip() == ip && (port == 0 || endpoint_->Port() == port)) return S_OK;
    if (endpoint_) {
      // Another device: only between sessions, and searches end with it.
      if (phase_ != Phase::kIdle) return DPNERR_INVALIDDEVICEADDRESS;
      for (auto& op : enums_) {
        DPNHANDLE h = op.handle;
        PVOID uc = op.userContext;
        Deliver(0, 0, false, [h, uc](PFNDPNMESSAGEHANDLER f, PVOID c) {
          DPNMSG_ASYNC_OP_COMPLETE m{sizeof m, h, uc, DPNERR_USERCANCEL};
          f(c, DPN_MSGID_ASYNC_OP_COMPLETE, &m);
        });
      }
      enums_.clear();
      old = std::move(endpoint_);
    }
  }
  if (old) old->Stop();  // outside the lock: its thread may be waiting for it
  auto made = std::make_unique<Endpoint>(this);
  if (!made->Open(ip, static_cast<uint16_t>(port), wire::kMaxPlayers + 8))
    return DPNERR_PORTUNAVAILABLE;
  std::lock_guard lock(mutex_);
  if (endpoint_) {  // another thread opened one meanwhile
    return S_OK;
  }
  endpoint_ = std::move(made);
  return S_OK;
}

HRESULT Peer::Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD count,
                   const void*, const void*, PVOID playerContext, DWORD) {
  if (!desc || IsNullGuid(desc->guidApplication)) return DPNERR_INVALIDPARAM;
  if (!devices || count < 1 || !devices[0]) return DPNERR_INVALIDDEVICEADDRESS;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return DPNERR_NOTINITIALIZED;
    if (phase_ != Phase::kIdle) return DPNERR_ALREADYCONNECTED;
  }
  HRESULT hr = OpenEndpoint(devices[0], 0);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kIdle) return DPNERR_ALREADYCONNECTED;
  instance_ = wire::RandomGuid();
  session_ = {};
  session_.flags = desc->dwFlags;
  session_.application = desc->guidApplication;
  session_.maxPlayers = desc->dwMaxPlayers == 0 || desc->dwMaxPlayers > wire::kMaxPlayers
                            ? wire::kMaxPlayers
                            : desc->dwMaxPlayers;
  session_.name = WideFrom(desc->pwszSessionName, wire::kMaxName);
  isHost_ = true;
  phase_ = Phase::kInSession;
  nextId_ = 0x101;
  localId_ = hostId_ = nextId_++;
  auto self = std::make_shared<Player>();
  self->id = localId_;
  self->flags = DPNPLAYER_LOCAL | DPNPLAYER_HOST;
  self->ip = endpoint_->Ip();
  self->port = endpoint_->Port();
  self->name = ownName_;
  self->data = ownData_;
  self->context = playerContext;
  AddPlayer(self);
  DeliverCreate(self);
  QueryNatResolvers(devices[0]);
  endpoint_->Post([] {});  // wake it: a session has timers to watch
  return S_OK;
}

HRESULT Peer::EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                        IDirectPlay8Address* device, PVOID userData, DWORD userDataSize,
                        DWORD enumCount, DWORD retryMs, DWORD timeOutMs, PVOID userContext,
                        DPNHANDLE* handle, DWORD) {
  if (!desc || IsNullGuid(desc->guidApplication) || !handle) return DPNERR_INVALIDPARAM;
  if (userDataSize > 1000) return DPNERR_ENUMQUERYTOOLARGE;
  if (userDataSize && !userData) return DPNERR_INVALIDPARAM;
  EnumOp op{};
  op.application = desc->guidApplication;
  DWORD port = 7463;
  std::u16string name;
  if (host) {
    GUID sp{};
    if (FAILED(host->GetSP(&sp)) || sp != CLSID_DP8SP_TCPIP) return DPNERR_INVALIDHOSTADDRESS;
    AddressDword(host, "port", &port);
    if (port == 0 || port > 0xFFFF) return DPNERR_INVALIDHOSTADDRESS;
    if (AddressString(host, "hostname", &name) && !name.empty()) {
      op.directed = true;
      op.targetName = Narrow(name);
    }
  }
  op.target.port = static_cast<uint16_t>(port);
  HRESULT hr = OpenEndpoint(device, 0);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  op.handle = nextHandle_++;
  op.nonce = static_cast<uint32_t>(wire::RandomGuid().Data1) | 1;
  op.left = enumCount == 0 ? 5 : enumCount;
  op.retryMs = retryMs ? retryMs : 500;
  op.timeOutMs = timeOutMs ? timeOutMs : 1500;
  op.next = Clock::now();
  op.userContext = userContext;
  op.userData.assign(static_cast<uint8_t*>(userData),
                     static_cast<uint8_t*>(userData) + userDataSize);
  enums_.push_back(op);
  *handle = op.handle;
  QueryNatResolvers(device);
  endpoint_->Post([] {});  // wake it: the first queries go out now
  return DPNSUCCESS_PENDING;
}

HRESULT Peer::CancelAsyncOperation(DPNHANDLE handle, DWORD flags) {
  std::lock_guard lock(mutex_);
  if (!initialized_) return DPNERR_NOTINITIALIZED;
  bool all = handle == 0 && (flags & DPNCANCEL_ALL_OPERATIONS);
  if (handle == 0 && !all && !(flags & (DPNCANCEL_ENUM | DPNCANCEL_CONNECT)))
    return DPNERR_INVALIDHANDLE;
  bool found = false;
  for (auto it = enums_.begin(); it != enums_.end();) {
    if (it->handle == handle || all || (handle == 0 && (flags & DPNCANCEL_ENUM))) {
      DPNHANDLE h = it->handle;
      PVOID uc = it->userContext;
      Deliver(0, 0, false, [h, uc](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_ASYNC_OP_COMPLETE m{sizeof m, h, uc, DPNERR_USERCANCEL};
        f(c, DPN_MSGID_ASYNC_OP_COMPLETE, &m);
      });
      it = enums_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  if (phase_ == Phase::kConnecting &&
      (connect_.handle == handle || all || (handle == 0 && (flags & DPNCANCEL_CONNECT)))) {
    ENetPeer* link = connect_.link;
    if (link && endpoint_) endpoint_->Post([link] { enet_peer_disconnect_now(link, 0); });
    DeliverConnectComplete(DPNERR_USERCANCEL);
    found = true;
  }
  return found || all ? S_OK : DPNERR_INVALIDHANDLE;
}

HRESULT Peer::Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                      IDirectPlay8Address* device, const void*, const void*, const void*, DWORD,
                      PVOID playerContext, PVOID asyncContext, DPNHANDLE* handle, DWORD) {
  if (!desc || IsNullGuid(desc->guidApplication)) return DPNERR_INVALIDPARAM;
  std::u16string name;
  DWORD port = 7463;
  GUID sp{};
  if (!host || FAILED(host->GetSP(&sp)) || sp != CLSID_DP8SP_TCPIP ||
      !AddressString(host, "hostname", &name) || name.empty())
    return DPNERR_INVALIDHOSTADDRESS;
  AddressDword(host, "port", &port);
  if (port == 0 || port > 0xFFFF) return DPNERR_INVALIDHOSTADDRESS;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return DPNERR_NOTINITIALIZED;
    if (phase_ != Phase::kIdle) return DPNERR_ALREADYCONNECTED;
  }
  HRESULT hr = OpenEndpoint(device, 0);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kIdle) return DPNERR_ALREADYCONNECTED;
  phase_ = Phase::kConnecting;
  connect_ = {};
  connect_.handle = nextHandle_++;
  connect_.application = desc->guidApplication;
  connect_.instance = desc->guidInstance;
  connect_.asyncContext = asyncContext;
  connect_.playerContext = playerContext;
  connect_.deadline = Clock::now() + std::chrono::seconds(6);
  DPNHANDLE h = connect_.handle;
  std::string target = Narrow(name);
  uint16_t p = static_cast<uint16_t>(port);
  endpoint_->Post([this, h, target, p] {
    ENetAddress address{0, p};
    bool ok = enet_address_set_host(&address, target.c_str()) == 0;  // off the caller's thread
    {
      std::lock_guard held(mutex_);
      if (phase_ != Phase::kConnecting || connect_.handle != h) return;
      ENetPeer* link = ok ? enet_host_connect(endpoint_->Host(), &address, 3, 0) : nullptr;
      if (!link) {
        DeliverConnectComplete(DPNERR_INVALIDHOSTADDRESS);
      } else {
        SetLinkTimeouts(link);
        connect_.link = link;
      }
    }
    RunAfter();
  });
  if (handle) *handle = h;
  QueryNatResolvers(device);
  return DPNSUCCESS_PENDING;
}

HRESULT Peer::Close(DWORD) {
  if (dispatcher_.OnWorker()) return DPNERR_GENERIC;  // not from inside the handler
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return DPNERR_NOTINITIALIZED;
    CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
    if (endpoint_ && phase_ == Phase::kInSession) {
      // Last words: every link hears that we leave, then the links close.
      auto bye = wire::Writer(Head(wire::kLeave)).Bytes();
      endpoint_->Post([this, bye] {
        std::lock_guard held(mutex_);
        for (auto& [id, p] : players_)
          if (p->link) {
            SendTo(p->link, bye, true, 0);
            enet_peer_disconnect_later(p->link, 0);
          }
      });
    }
  }
  if (endpoint_) endpoint_->Stop();
  {
    std::lock_guard lock(mutex_);
    // The application hears of every player going, itself last.
    PlayerPtr self = Find(localId_);
    for (auto& [id, p] : players_) {
      if (id == localId_ || !p->announced) continue;
      PlayerPtr q = p;
      Deliver(id, 0, false, [q](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_DESTROY_PLAYER m{sizeof m, q->id, q->context, DPNDESTROYPLAYERREASON_NORMAL};
        f(c, DPN_MSGID_DESTROY_PLAYER, &m);
      });
    }
    if (self)
      Deliver(localId_, 0, false, [self](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_DESTROY_PLAYER m{sizeof m, self->id, self->context, DPNDESTROYPLAYERREASON_NORMAL};
        f(c, DPN_MSGID_DESTROY_PLAYER, &m);
      });
    players_.clear();
    heldHostWords_.clear();
    completing_ = false;
    pending_.clear();
    redials_.clear();
    natQueries_.clear();
    phase_ = Phase::kIdle;
    isHost_ = false;
    localId_ = hostId_ = 0;
    instance_ = {};
  }
  dispatcher_.Stop();  // every message delivered; none after this
  std::unique_ptr<Endpoint> gone;
  {
    std::lock_guard lock(mutex_);
    gone = std::move(endpoint_);
    handler_ = nullptr;
    initialized_ = false;
    after_.clear();
  }
  return S_OK;
}

HRESULT Peer::SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* handle,
                          DWORD flags) {
  if (!info) return DPNERR_INVALIDPARAM;
  std::u16string name;
  std::vector<uint8_t> data;
  if (info->dwInfoFlags & DPNINFO_NAME) {
    name = WideFrom(info->pwszName, wire::kMaxName + 1);
    if (name.size() > wire::kMaxName) return DPNERR_INVALIDPARAM;
  }
  if (info->dwInfoFlags & DPNINFO_DATA) {
    if (info->dwDataSize > wire::kMaxPeerData || (info->dwDataSize && !info->pvData))
      return DPNERR_INVALIDPARAM;
    const auto* b = static_cast<const uint8_t*>(info->pvData);
    data.assign(b, b + info->dwDataSize);
  }
  std::lock_guard lock(mutex_);
  if (!initialized_) return DPNERR_NOTINITIALIZED;
  if (info->dwInfoFlags & DPNINFO_NAME) ownName_ = name;
  if (info->dwInfoFlags & DPNINFO_DATA) ownData_ = data;
  if (phase_ == Phase::kInSession) {
    if (PlayerPtr self = Find(localId_)) {
      self->name = ownName_;
      self->data = ownData_;
      wire::Writer w(Head(wire::kInfo));
      w.Text(ownName_);
      w.Blob(ownData_.data(), ownData_.size());
      auto bytes = w.Bytes();
      endpoint_->Post([this, bytes] {
        std::lock_guard held(mutex_);
        SendToAll(bytes, true, 0, 0);
      });
      Deliver(localId_, 0, false, [self](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_PEER_INFO m{sizeof m, self->id, self->context};
        f(c, DPN_MSGID_PEER_INFO, &m);
      });
    }
  }
  if (flags & DPNSETPEERINFO_SYNC) return S_OK;
  DPNHANDLE h = nextHandle_++;
  if (handle) *handle = h;
  Deliver(0, 0, false, [h, asyncContext](PFNDPNMESSAGEHANDLER f, PVOID c) {
    DPNMSG_ASYNC_OP_COMPLETE m{sizeof m, h, asyncContext, S_OK};
    f(c, DPN_MSGID_ASYNC_OP_COMPLETE, &m);
  });
  return DPNSUCCESS_PENDING;
}

HRESULT Peer::GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) {
  if (!size) return DPNERR_INVALIDPOINTER;
  std::lock_guard lock(mutex_);
  PlayerPtr p = Find(id);
  if (!p) return phase_ == Phase::kConnecting ? DPNERR_CONNECTING : DPNERR_INVALIDPLAYER;
  size_t nameBytes = 2 * (p->name.size() + 1);
  size_t dataAt = (sizeof(DPN_PLAYER_INFO) + nameBytes + 7) & ~size_t{7};
  DWORD need = static_cast<DWORD>(dataAt + p->data.size());
  if (!info || *size < need) {
    *size = need;
    return DPNERR_BUFFERTOOSMALL;
  }
  // The texts and the data live in the caller's buffer, behind the record.
  auto* base = reinterpret_cast<uint8_t*>(info);
  auto* name = reinterpret_cast<WCHAR*>(base + sizeof(DPN_PLAYER_INFO));
  std::memcpy(name, p->name.c_str(), nameBytes);
  if (!p->data.empty()) std::memcpy(base + dataAt, p->data.data(), p->data.size());
  info->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
  info->pwszName = name;
  info->pvData = p->data.empty() ? nullptr : base + dataAt;
  info->dwDataSize = static_cast<DWORD>(p->data.size());
  info->dwPlayerFlags = p->flags;
  *size = need;
  return S_OK;
}

HRESULT Peer::GetPeerAddress(DPNID id, IDirectPlay8Address** address, DWORD) {
  if (!address) return DPNERR_INVALIDPOINTER;
  *address = nullptr;
  std::lock_guard lock(mutex_);
  PlayerPtr p = Find(id);
  if (!p) return DPNERR_INVALIDPLAYER;
  *address = MakeAddress(IpText(p->ip), p->port);
  return S_OK;
}

HRESULT Peer::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD,
                     PVOID asyncContext, DPNHANDLE* handle, DWORD flags) {
  constexpr DWORD kKnown = 0xFF | DPNSEND_SYNC;
  if (flags & ~kKnown) return DPNERR_INVALIDFLAGS;
  if (count && !buffers) return DPNERR_INVALIDPARAM;
  std::vector<uint8_t> payload;
  for (DWORD i = 0; i < count; ++i) {
    if (buffers[i].dwBufferSize && !buffers[i].pBufferData) return DPNERR_INVALIDPARAM;
    if (payload.size() + buffers[i].dwBufferSize > wire::kMaxPayload) return DPNERR_SENDTOOLARGE;
    payload.insert(payload.end(), buffers[i].pBufferData,
                   buffers[i].pBufferData + buffers[i].dwBufferSize);
  }
  std::lock_guard lock(mutex_);
  if (!initialized_) return DPNERR_NOTINITIALIZED;
  if (phase_ != Phase::kInSession) return DPNERR_NOCONNECTION;
  if (target != DPNID_ALL_PLAYERS_GROUP && !Find(target)) return DPNERR_INVALIDPLAYER;
  bool reliable = flags & DPNSEND_GUARANTEED;
  wire::Writer w(Head(wire::kData));
  w.Raw(payload.data(), payload.size());
  auto bytes = w.Bytes();
  if (target != localId_) {
    for (auto& [id, p] : players_)
      if (id != localId_ && (target == 0 || id == target)) p->queuedMessages++;
    endpoint_->Post([this, bytes, target, reliable] {
      std::lock_guard held(mutex_);
      SendToEach(target, bytes, reliable, reliable ? 0 : 1, true);
    });
  }
  if (target == localId_ || (target == 0 && !(flags & DPNSEND_NOLOOPBACK))) {
    PlayerPtr self = Find(localId_);
    Deliver(localId_, payload.size(), true, [self, payload](PFNDPNMESSAGEHANDLER f, PVOID c) {
      std::vector<uint8_t> copy = payload;
      DPNMSG_RECEIVE m{
          sizeof m, self->id, self->context, copy.data(), static_cast<DWORD>(copy.size()), 0, 0};
      f(c, DPN_MSGID_RECEIVE, &m);
    });
  }
  if (flags & DPNSEND_SYNC) return S_OK;
  if (handle) *handle = (flags & DPNSEND_NOCOMPLETE) ? 0 : nextHandle_++;
  (void)asyncContext;  // no completion messages are sent
  return DPNSUCCESS_PENDING;
}

HRESULT Peer::GetSendQueueInfo(DPNID id, DWORD* messages, DWORD* bytes, DWORD) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kInSession) return DPNERR_NOCONNECTION;
  DWORD m = 0, b = 0;
  if (id == 0) {
    for (auto& [pid, p] : players_) {
      m += p->queuedMessages + p->transportMessages;
      b += p->queuedBytes;
    }
  } else {
    PlayerPtr p = Find(id);
    if (!p) return DPNERR_INVALIDPLAYER;
    m = p->queuedMessages + p->transportMessages;
    b = p->queuedBytes;
  }
  if (messages) *messages = m;
  if (bytes) *bytes = b;
  return S_OK;
}

HRESULT Peer::GetPlayerContext(DPNID id, PVOID* context, DWORD) {
  if (!context) return DPNERR_INVALIDPOINTER;
  std::lock_guard lock(mutex_);
  PlayerPtr p = Find(id);
  if (!p) return DPNERR_INVALIDPLAYER;
  *context = p->context;
  return S_OK;
}

void Peer::Counters(DPN_DIAG_COUNTERS* c) {
  std::lock_guard lock(mutex_);
  *c = {};
  c->datagramsReceived = endpoint_ ? endpoint_->received.load() : 0;
  c->datagramsDropped = dropped_ + (endpoint_ ? endpoint_->dropped.load() : 0);
  c->messagesDropped = dispatcher_.Dropped();
  c->queuedMessages = dispatcher_.Queued();
  c->queuedBytes = dispatcher_.QueuedBytes();
  c->natAnswers = natAnswers_;
  c->players = static_cast<uint32_t>(players_.size());
  uint32_t links = 0;
  for (auto& [id, p] : players_) links += p->link != nullptr;
  c->links = links;
}

}  // namespace dplay
