// The NAT resolver: listens on its own port (6073 unless a device says
// otherwise) for the peers' queries, hands each to the application's
// handler with the querying peer's user string, and answers the peer with
// its outside address only when the handler accepts.
#include <mutex>

#include "dplay/Address.h"
#include "Classes.h"
#include "dplay/Com.h"
#include "dplay/Diagnostics.h"
#include "Dispatcher.h"
#include "Endpoint.h"
#include "dplay/Machine.h"
#include "dplay/WideText.h"
#include "Wire.h"

namespace dplay {

namespace {

constexpr uint16_t kResolverPort = 6073;

class NatResolver : public ComObject<IDirectPlay8NATResolver>, public Endpoint::Events {
 public:
  NatResolver() : ComObject(IID_IDirectPlay8NATResolver), diag_(this) {}
  ~NatResolver() override { Close(0); }

  HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD) override {
    if (!handler) return DPNERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (handler_) return DPNERR_ALREADYINITIALIZED;
    handler_ = handler;
    context_ = context;
    dispatcher_.Start();
    return S_OK;
  }

  HRESULT Start(IDirectPlay8Address** devices, DWORD count, DWORD) override {
    std::string ipText = Machine().address;
    DWORD port = kResolverPort;
    if (devices && count > 0 && devices[0]) {
      std::u16string host;
      if (AddressString(devices[0], "hostname", &host)) ipText = Narrow(host);
      AddressDword(devices[0], "port", &port);
    }
    uint32_t ip = 0;
    if ((!ipText.empty() && !ParseIp(ipText, &ip)) || port == 0 || port > 0xFFFF)
      return DPNERR_INVALIDDEVICEADDRESS;
    std::lock_guard lock(mutex_);
    if (!handler_) return DPNERR_NOTINITIALIZED;
    if (endpoint_) return DPNERR_ALREADYINITIALIZED;
    auto made = std::make_unique<Endpoint>(this);
    if (!made->Open(ip, static_cast<uint16_t>(port), 1)) return DPNERR_PORTUNAVAILABLE;
    endpoint_ = std::move(made);
    return S_OK;
  }

  HRESULT Close(DWORD) override {
    if (dispatcher_.OnWorker()) return DPNERR_GENERIC;
    std::unique_ptr<Endpoint> gone;
    {
      std::lock_guard lock(mutex_);
      gone = std::move(endpoint_);
    }
    dispatcher_.Stop();  // its work may still answer through the endpoint
    if (gone) gone->Stop();
    std::lock_guard lock(mutex_);
    if (!handler_) return DPNERR_NOTINITIALIZED;
    handler_ = nullptr;
    return S_OK;
  }

  HRESULT GetAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD) override {
    if (!count) return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    if (!endpoint_) return DPNERR_NOTINITIALIZED;
    if (!addresses || *count < 1) {
      *count = 1;
      return DPNERR_BUFFERTOOSMALL;
    }
    addresses[0] = MakeAddress(IpText(endpoint_->Ip()), endpoint_->Port());
    *count = 1;
    return S_OK;
  }

 protected:
  HRESULT QueryOther(REFIID iid, void** object) override {
    if (iid != IID_IDirectPlay8Diagnostics) return E_NOINTERFACE;
    AddRef();
    *object = &diag_;
    return S_OK;
  }

 private:
  void OnConnect(ENetPeer* peer) override { enet_peer_reset(peer); }  // no links here
  void OnDisconnect(ENetPeer*) override {}
  void OnPacket(ENetPeer*, const uint8_t*, size_t) override { dropped_++; }
  bool WantsTicks() override { return false; }  // it only answers queries

  void OnRaw(const ENetAddress& from, const uint8_t* data, size_t size) override {
    wire::Reader r(data, size);
    wire::Header h;
    uint32_t nonce;
    uint8_t hasUser;
    std::u16string user;
    if (!r.ReadHeader(&h) || h.kind != wire::kNatQuery || !r.U32(&nonce) || !r.U8(&hasUser) ||
        hasUser > 1 || !r.Text(&user, 255) || !r.AtEnd() || (!hasUser && !user.empty())) {
      dropped_++;
      return;
    }
    std::lock_guard lock(mutex_);
    PFNDPNMESSAGEHANDLER f = handler_;
    PVOID c = context_;
    Endpoint* ep = endpoint_.get();
    if (!f || !ep) return;
    std::string local = IpText(ep->Ip());
    uint16_t localPort = ep->Port();
    dispatcher_.Post(0, 128 + 2 * user.size(), true, [=]() mutable {
      IDirectPlay8Address* sender = MakeAddress(IpText(from.host), from.port);
      IDirectPlay8Address* device = MakeAddress(local, localPort);
      DPNMSG_NAT_RESOLVER_QUERY m{sizeof m, sender, device, hasUser ? user.data() : nullptr};
      HRESULT hr = f(c, DPN_MSGID_NAT_RESOLVER_QUERY, &m);
      sender->Release();
      device->Release();
      queries_++;
      if (FAILED(hr)) {
        refused_++;
        return;
      }
      wire::Writer w({wire::kNatAnswer, {}, 0});
      w.U32(nonce);
      w.U32(from.host);
      w.U16(from.port);
      ep->SendRaw(from, w.Bytes());  // the endpoint outlives the dispatcher's work
    });
  }

  struct Diag : IDirectPlay8Diagnostics {
    explicit Diag(NatResolver* r) : owner(r) {}
    HRESULT QueryInterface(REFIID iid, void** o) override { return owner->QueryInterface(iid, o); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    HRESULT GetCounters(DPN_DIAG_COUNTERS* c) override {
      if (!c) return E_POINTER;
      *c = {};
      std::lock_guard lock(owner->mutex_);
      c->datagramsReceived = owner->endpoint_ ? owner->endpoint_->received.load() : 0;
      c->datagramsDropped =
          owner->dropped_ + (owner->endpoint_ ? owner->endpoint_->dropped.load() : 0);
      c->messagesDropped = owner->dispatcher_.Dropped();
      c->queuedMessages = owner->dispatcher_.Queued();
      c->natQueries = owner->queries_;
      c->natRefused = owner->refused_;
      return S_OK;
    }
    NatResolver* owner;
  };

  std::mutex mutex_;
  PFNDPNMESSAGEHANDLER handler_ = nullptr;
  PVOID context_ = nullptr;
  std::unique_ptr<Endpoint> endpoint_;
  Dispatcher dispatcher_{1, 256, 64 * 1024};
  std::atomic<uint64_t> dropped_{0}, queries_{0}, refused_{0};
  Diag diag_;
};

}  // namespace

IUnknown* CreateNatResolverObject() {
  return static_cast<IDirectPlay8NATResolver*>(new NatResolver);
}

}  // namespace dplay
