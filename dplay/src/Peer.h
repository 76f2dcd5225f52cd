// The peer object: a full mesh of ENet links, one per other player. The
// host admits players and names them; every player links to every other,
// so SendTo goes straight to its targets. When the host goes, the oldest
// remaining player (lowest id) takes over, decided alike by everyone; a
// player whose link to the old host has not yet timed out follows the new
// one at its word as host once the old host is silent.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dplay/Com.h"
#include "dplay/DPlay8.h"
#include "dplay/Diagnostics.h"
#include "Dispatcher.h"
#include "Endpoint.h"
#include "Internal.h"
#include "Wire.h"

namespace dplay {

using Clock = std::chrono::steady_clock;

struct Player {
  DPNID id = 0;
  DWORD flags = 0;  // DPNPLAYER_LOCAL, DPNPLAYER_HOST
  uint32_t ip = 0;
  uint16_t port = 0;
  std::u16string name;
  std::vector<uint8_t> data;
  std::atomic<void*> context{nullptr};
  std::atomic<uint32_t> queuedMessages{0};                     // posted, not yet handed to ENet
  std::atomic<uint32_t> transportMessages{0}, queuedBytes{0};  // in ENet's queue
  ENetPeer* link = nullptr;                                    // service thread only
  bool announced = false;  // CREATE_PLAYER given to the application
  // A mesh link we opened; whether a record came over it, or its refusal
  // (kReject): one refused or lost before a record came is dialled again.
  bool dialled = false, heard = false, refused = false;
  int redials = 0;  // so far
};
using PlayerPtr = std::shared_ptr<Player>;

class Peer : public ComObject<IDirectPlay8Peer>, public Endpoint::Events {
 public:
  Peer();
  ~Peer() override;

  // IDirectPlay8Peer
  HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override;
  HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD count,
               const void*, const void*, PVOID playerContext, DWORD flags) override;
  HRESULT EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, PVOID userData, DWORD userDataSize,
                    DWORD enumCount, DWORD retryMs, DWORD timeOutMs, PVOID userContext,
                    DPNHANDLE* handle, DWORD flags) override;
  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override;
  HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                  IDirectPlay8Address* device, const void*, const void*, const void* userData,
                  DWORD userDataSize, PVOID playerContext, PVOID asyncContext, DPNHANDLE* handle,
                  DWORD flags) override;
  HRESULT Close(DWORD flags) override;
  HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* handle,
                      DWORD flags) override;
  HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) override;
  HRESULT GetPeerAddress(DPNID player, IDirectPlay8Address** address, DWORD flags) override;
  HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeOutMs,
                 PVOID asyncContext, DPNHANDLE* handle, DWORD flags) override;
  HRESULT GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags) override;
  HRESULT GetPlayerContext(DPNID player, PVOID* context, DWORD flags) override;

  // Diagnostics and voice carriage (through the faces below).
  void Counters(DPN_DIAG_COUNTERS* c);
  void AttachVoice(uint8_t role, VoiceSink* sink);
  void DetachVoice(uint8_t role, VoiceSink* sink);
  HRESULT SendVoice(DPNID to, uint8_t role, const uint8_t* data, size_t size, bool reliable);
  DPNID LocalPlayer();
  DPNID HostPlayer();

 protected:
  HRESULT QueryOther(REFIID iid, void** object) override;

 private:
  // Endpoint::Events, on the service thread.
  void OnConnect(ENetPeer* peer) override;
  void OnDisconnect(ENetPeer* peer) override;
  void OnPacket(ENetPeer* peer, const uint8_t* data, size_t size) override;
  void OnRaw(const ENetAddress& from, const uint8_t* data, size_t size) override;
  void OnTurnedAway(const ENetAddress& from, enet_uint32 connectId) override;
  void OnTick() override;
  bool WantsTicks() override;
  void BeginPass() override { dispatcher_.HoldWakes(); }
  void EndPass() override { dispatcher_.ReleaseWakes(); }

  enum class Phase { kIdle, kConnecting, kInSession };
  struct EnumOp {
    DPNHANDLE handle;
    uint32_t nonce;
    GUID application;
    bool directed;
    ENetAddress target;
    std::string targetName;  // resolved on the service thread
    DWORD left;              // INFINITE: until cancelled
    DWORD retryMs, timeOutMs;
    Clock::time_point next;
    PVOID userContext;
    std::vector<uint8_t> userData;
  };
  struct ConnectOp {
    DPNHANDLE handle = 0;
    GUID application{}, instance{};
    PVOID asyncContext = nullptr;
    PVOID playerContext = nullptr;
    ENetPeer* link = nullptr;
    Clock::time_point deadline;
  };
  struct Pending {
    ENetPeer* link;
    DPNID claimed;  // from its hello, 0 before
    Clock::time_point deadline;
  };

  // All below under mutex_ unless said otherwise.
  HRESULT OpenEndpoint(IDirectPlay8Address* device, uint16_t defaultPort);
  void QueryNatResolvers(IDirectPlay8Address* device);
  // here: on the service thread, may run on it at the end of the pass
  // (Dispatcher::Post): a received message needs no hand-off then.
  // The call goes to the dispatcher as it is, wrapped once (a message is one
  // allocation, not two).
  template <typename Call>
  void Deliver(DPNID lane, size_t bytes, bool droppable, Call&& call, bool here = false) {
    PFNDPNMESSAGEHANDLER h = handler_;
    PVOID c = context_;
    if (!h) return;
    dispatcher_.Post(
        lane, bytes + 64, droppable,
        [h, c, call = std::forward<Call>(call)]() mutable { call(h, c); }, here);
  }
  void DeliverCreate(const PlayerPtr& p);
  void DeliverConnectComplete(HRESULT hr);
  void SendTo(ENetPeer* link, const std::vector<uint8_t>& bytes, bool reliable, uint8_t channel);
  void SendPacket(ENetPeer* link, ENetPacket* packet, bool reliable, uint8_t channel);
  // To every other player (target 0) or to target; dequeue: one of the
  // messages SendTo counted as queued has gone to ENet.
  void SendToEach(DPNID target, const std::vector<uint8_t>& bytes, bool reliable, uint8_t channel,
                  bool dequeue);
  void SendToAll(const std::vector<uint8_t>& bytes, bool reliable, uint8_t channel, DPNID except);
  wire::Header Head(uint8_t kind) const;
  void AddPlayer(const PlayerPtr& p);
  void RemovePlayer(DPNID id, DWORD reason, bool tellOthers);
  void Migrate();
  // The player Migrate would choose were the host gone, or 0.
  DPNID NextHost() const;
  // Whether p would take over were the host gone (and we are not the host).
  bool NextInLine(const PlayerPtr& p) const;
  // Whether the host's link brought anything within kHostSilentMs.
  bool HostHeard() const;
  // A word only the host gives: from the host, or from the next in line
  // once the host is no longer heard.
  bool SpeaksAsHost(const PlayerPtr& p) const;
  // Takes the next in line as host when it speaks as one.
  void FollowHost(const PlayerPtr& p);
  // Keeps a host word of the next in line while the host is still heard.
  void HoldHostWord(const PlayerPtr& p, const uint8_t* data, size_t size);
  // Applies the kept words once the host is silent, drops those too old.
  void ReplayHostWords(Clock::time_point now);
  void EndSession(HRESULT reason);
  void HandleJoin(ENetPeer* link, const wire::Header& h, wire::Reader& r);
  void HandleWelcome(ENetPeer* link, const wire::Header& h, wire::Reader& r);
  void HandleHello(ENetPeer* link, const wire::Header& h);
  void OnSessionRecord(const PlayerPtr& p, const wire::Header& h, wire::Reader& r);
  void BindPending(const PlayerPtr& p);
  // Opens a mesh link to p (ours to open: p came before us).
  void Dial(const PlayerPtr& p);
  // A mesh link we opened was refused or lost before p spoke on it: a place
  // may free up there, so it is dialled again after a while, a few times.
  bool DialAgainLater(const PlayerPtr& p);
  void RedialDue(Clock::time_point now);
  size_t PendingFrom(uint32_t ip) const;
  // Tells a link it is not taken (a joiner's connect fails), then closes it.
  void Refuse(ENetPeer* link);
  void SendEnumQueries(EnumOp& op);
  // Connectionless answers: at most kMaxRepliesPerSecond.
  bool MayReply();
  PlayerPtr PlayerOfLink(ENetPeer* link) const;
  static void TagLink(ENetPeer* link, DPNID id);
  PlayerPtr Find(DPNID id) const;
  void Drop() { dropped_++; }
  void RunAfter();

  struct DiagFace;
  struct VoiceFace;
  std::unique_ptr<DiagFace> diagFace_;
  std::unique_ptr<VoiceFace> voiceFace_;

  mutable std::recursive_mutex mutex_;
  PFNDPNMESSAGEHANDLER handler_ = nullptr;
  PVOID context_ = nullptr;
  bool initialized_ = false;
  std::unique_ptr<Endpoint> endpoint_;
  Dispatcher dispatcher_;
  Phase phase_ = Phase::kIdle;
  bool isHost_ = false;
  GUID instance_{};
  wire::SessionRecord session_{};
  DPNID localId_ = 0, hostId_ = 0, nextId_ = 0;
  std::map<DPNID, PlayerPtr> players_;
  std::vector<Pending> pending_;
  struct Redial {
    DPNID id;
    Clock::time_point at;
  };
  std::vector<Redial> redials_;
  struct HeldWord {
    DPNID from;
    std::vector<uint8_t> bytes;
    Clock::time_point deadline;
  };
  std::deque<HeldWord> heldHostWords_;
  std::vector<EnumOp> enums_;
  ConnectOp connect_;
  // A joiner tells of its connection once it has a link to every player.
  bool completing_ = false;
  Clock::time_point completeBy_{};
  void CompleteJoinIfLinked(bool anyway);
  DPNHANDLE nextHandle_ = 1;
  std::u16string ownName_;
  std::vector<uint8_t> ownData_;
  std::vector<std::function<void()>> after_;  // run once mutex_ is released
  struct NatQuery {
    uint32_t nonce;
    ENetAddress to;
    std::string toName;
    std::u16string user;
    bool hasUser;
  };
  std::vector<NatQuery> natQueries_;  // sent by the service thread
  bool sendFigures_ = false;          // a player's send-queue figures are not 0; service thread
  std::atomic<uint64_t> dropped_{0}, natAnswers_{0};
  uint32_t natNonce_ = 0;
  Clock::time_point replyWindow_{};
  int repliesInWindow_ = 0;

  std::mutex voiceMutex_;  // taken before mutex_, never after
  VoiceSink* voiceSinks_[3] = {};
};

}  // namespace dplay
