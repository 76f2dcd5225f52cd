// The peer object on its service thread: admission, the mesh of links,
// players coming and going, host migration, searches and NAT queries.
// Every record is read whole and checked before anything is changed.
#include <algorithm>

#include <enet/time.h>

#include "dplay/Address.h"
#include "Peer.h"
#include "dplay/WideText.h"

namespace dplay {

namespace {
constexpr auto kLinkWait = std::chrono::seconds(5);
// Links that have not said who they are: a stranger who opens them and
// stays silent holds a place for this long, one per address and 16 in all,
// so that a flood from up to 15 addresses never keeps out a joiner.
constexpr auto kPendingWait = std::chrono::seconds(3);
constexpr size_t kMaxPendingLinks = 16;
constexpr size_t kMaxPendingPerAddress = 1;
constexpr int kMaxRepliesPerSecond = 200;
// A player refuses mesh links beyond its waiting places, and a place frees
// within kPendingWait: a refused link is dialled again after 0.25, 0.5, 1, 2,
// 4 and 4 s (a quarter more at random, so that joiners refused together do
// not come back together), some 15 s in all. One that went without a word
// (the player had not heard of us in time, or the connect failed) is dialled
// once more: the host's word may have come late, or it may never come.
constexpr auto kFirstRedial = std::chrono::milliseconds(250);
constexpr auto kLongestRedial = std::chrono::seconds(4);
constexpr int kMaxRedials = 6;
// The next in line takes over only once its own link to the host has timed
// out, after at least kLinkTimeoutMinMs of silence. Its word as host counts
// once the host has been silent here as long: a shorter silence (a host that
// stalls for a second) is no evidence but its say, which anyone can give.
constexpr enet_uint32 kHostSilentMs = kLinkTimeoutMinMs;
// A host word of the next in line waits this long for the host to fall
// silent (a newcomer's link waits as long for its word).
constexpr auto kHeldHostWordLife = kPendingWait;
constexpr size_t kMaxHeldHostWords = 16;
// How early a ping rides along with unguaranteed data (a third of ENet's
// 500-ms interval covers MERU's 150-ms rounds).
constexpr uint32_t kPingLead = 170;

bool IsLoopback(uint32_t ip) { return (ip & 0xFF) == 127; }
}  // namespace

// ------------------------------------------------------------ helpers

wire::Header Peer::Head(uint8_t kind) const { return {kind, instance_, localId_}; }

PlayerPtr Peer::Find(DPNID id) const {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second;
}

void Peer::TagLink(ENetPeer* link, DPNID id) {
  if (link) link->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

PlayerPtr Peer::PlayerOfLink(ENetPeer* link) const {
  // Every packet asks this: a player's link carries its id, checked against
  // the player (a tag outlives a dropped link); the walk is for the rest.
  if (DPNID tagged = static_cast<DPNID>(reinterpret_cast<uintptr_t>(link->data))) {
    auto it = players_.find(tagged);
    if (it != players_.end() && it->second->link == link) return it->second;
  }
  for (auto& [id, p] : players_)
    if (p->link == link) return p;
  return nullptr;
}

void Peer::SendTo(ENetPeer* link, const std::vector<uint8_t>& bytes, bool reliable,
                  uint8_t channel) {
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  SendPacket(link, packet, reliable, channel);
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Peer::SendPacket(ENetPeer* link, ENetPacket* packet, bool reliable, uint8_t channel) {
  // ENet pings a link that has had no acknowledgement for a ping interval,
  // in a datagram of its own unless it has something to send right then.
  // One that carries a position every round takes its ping a little early,
  // in the position's datagram: one datagram less to send, and one less to
  // wake the other side.
  // Reliable sends need none: their acknowledgements do the same.
  if (!reliable && link->state == ENET_PEER_STATE_CONNECTED &&
      enet_list_empty(&link->sentReliableCommands) &&
      ENET_TIME_DIFFERENCE(enet_time_get(), link->lastReceiveTime) + kPingLead >=
          link->pingInterval)
    enet_peer_ping(link);
  enet_peer_send(link, channel, packet);  // ENet counts the links holding it
}

void Peer::SendToEach(DPNID target, const std::vector<uint8_t>& bytes, bool reliable,
                      uint8_t channel, bool dequeue) {
  // One packet for all the links (ENet's broadcast does the same), not a
  // copy each.
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  for (auto& [id, p] : players_) {
    if (id == localId_ || (target != 0 && id != target)) continue;
    if (dequeue && p->queuedMessages) p->queuedMessages--;
    if (p->link) SendPacket(p->link, packet, reliable, channel);
  }
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Peer::SendToAll(const std::vector<uint8_t>& bytes, bool reliable, uint8_t channel,
                     DPNID except) {
  for (auto& [id, p] : players_)
    if (id != localId_ && id != except && p->link) SendTo(p->link, bytes, reliable, channel);
}

void Peer::DeliverCreate(const PlayerPtr& p) {
  if (p->announced) return;
  p->announced = true;
  Deliver(p->id, 0, false, [p](PFNDPNMESSAGEHANDLER f, PVOID c) {
    DPNMSG_CREATE_PLAYER m{sizeof m, p->id, p->context};
    f(c, DPN_MSGID_CREATE_PLAYER, &m);
    p->context = m.pvPlayerContext;  // comes back with everything about this player
  });
}

void Peer::DeliverConnectComplete(HRESULT hr) {
  DPNHANDLE h = connect_.handle;
  PVOID uc = connect_.asyncContext;
  DPNID local = SUCCEEDED(hr) ? localId_ : 0;
  Deliver(0, 0, false, [h, uc, hr, local](PFNDPNMESSAGEHANDLER f, PVOID c) {
    DPNMSG_CONNECT_COMPLETE m{sizeof m, h, uc, hr, nullptr, 0, local};
    f(c, DPN_MSGID_CONNECT_COMPLETE, &m);
  });
  if (FAILED(hr)) {
    ENetPeer* link = connect_.link;
    if (link && endpoint_ && endpoint_->OnServiceThread()) enet_peer_disconnect_later(link, 0);
    phase_ = Phase::kIdle;
  }
  connect_ = {};
}

void Peer::AddPlayer(const PlayerPtr& p) {
  players_[p->id] = p;
  if (p->id >= nextId_) nextId_ = p->id + 1;
}

void Peer::RunAfter() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    work.swap(after_);
  }
  for (auto& w : work) w();
}

// ------------------------------------------------------------ players going

void Peer::RemovePlayer(DPNID id, DWORD reason, bool tellOthers) {
  auto it = players_.find(id);
  if (it == players_.end() || id == localId_) return;
  PlayerPtr p = it->second;
  players_.erase(it);
  if (p->link) {
    enet_peer_disconnect_later(p->link, 0);
    p->link = nullptr;
  }
  if (p->announced)
    Deliver(id, 0, false, [p, reason](PFNDPNMESSAGEHANDLER f, PVOID c) {
      DPNMSG_DESTROY_PLAYER m{sizeof m, p->id, p->context, reason};
      f(c, DPN_MSGID_DESTROY_PLAYER, &m);
    });
  after_.push_back([this, id] {
    std::lock_guard lock(voiceMutex_);
    for (VoiceSink* s : voiceSinks_)
      if (s) s->OnPlayerGone(id);
  });
  if (isHost_ && tellOthers) {
    wire::Writer w(Head(wire::kPlayerRemoved));
    w.U32(id);
    SendToAll(w.Bytes(), true, 0, 0);
  }
  if (id == hostId_) Migrate();
  if (completing_) CompleteJoinIfLinked(false);
}

void Peer::CompleteJoinIfLinked(bool anyway) {
  if (!completing_) return;
  bool all = true;
  for (auto& [id, p] : players_) all &= p->announced;
  if (!all && !anyway) return;
  completing_ = false;
  DeliverConnectComplete(S_OK);
}

void Peer::Migrate() {
  if (!(session_.flags & DPNSESSION_MIGRATE_HOST) || players_.empty()) {
    EndSession(DPNERR_CONNECTIONLOST);
    return;
  }
  // Everyone left decides alike: the oldest player, the lowest id.
  PlayerPtr next = players_.begin()->second;
  hostId_ = next->id;
  next->flags |= DPNPLAYER_HOST;
  if (hostId_ == localId_) isHost_ = true;
  nextId_ = std::max(nextId_, players_.rbegin()->first + 1);
  Deliver(0, 0, false, [next](PFNDPNMESSAGEHANDLER f, PVOID c) {
    DPNMSG_HOST_MIGRATE m{sizeof m, next->id, next->context};
    f(c, DPN_MSGID_HOST_MIGRATE, &m);
  });
  DPNID host = hostId_;
  after_.push_back([this, host] {
    std::lock_guard lock(voiceMutex_);
    for (VoiceSink* s : voiceSinks_)
      if (s) s->OnHostChanged(host);
  });
}

DPNID Peer::NextHost() const {
  for (auto& [id, p] : players_)
    if (id != hostId_) return id;
  return 0;
}

bool Peer::NextInLine(const PlayerPtr& p) const {
  // We host: we have not gone, whatever the next in line may think.
  return hostId_ != localId_ && (session_.flags & DPNSESSION_MIGRATE_HOST) && p->id == NextHost();
}

bool Peer::HostHeard() const {
  PlayerPtr host = Find(hostId_);
  if (!host || !host->link) return false;
  return ENET_TIME_DIFFERENCE(enet_time_get(), host->link->lastReceiveTime) < kHostSilentMs;
}

bool Peer::SpeaksAsHost(const PlayerPtr& p) const {
  return p->id == hostId_ || (NextInLine(p) && !HostHeard());
}

void Peer::FollowHost(const PlayerPtr& p) {
  // Each link notices a silent host on its own time-out: the next in line may
  // have taken over and admitted a newcomer while our link to the old host
  // has not yet timed out. Its word is dropped otherwise, and the newcomer's
  // link to us waits for it in vain until it expires.
  if (p->id != hostId_) RemovePlayer(hostId_, DPNDESTROYPLAYERREASON_CONNECTIONLOST, false);
}

void Peer::HoldHostWord(const PlayerPtr& p, const uint8_t* data, size_t size) {
  // A host still heard has not gone: its next in line does not take over on
  // its own say, but its word waits a while for the host to fall silent.
  if (heldHostWords_.size() >= kMaxHeldHostWords) {
    heldHostWords_.pop_front();
    Drop();
  }
  heldHostWords_.push_back(
      {p->id, std::vector<uint8_t>(data, data + size), Clock::now() + kHeldHostWordLife});
}

void Peer::ReplayHostWords(Clock::time_point now) {
  while (!heldHostWords_.empty() && heldHostWords_.front().deadline < now) {
    heldHostWords_.pop_front();
    Drop();
  }
  if (heldHostWords_.empty()) return;  // every pass: a deque is made with two allocations
  std::deque<HeldWord> words;
  words.swap(heldHostWords_);
  for (HeldWord& w : words) {
    // Its speaker may have become the host meanwhile (the old host left or
    // timed out here), or the old host has fallen silent.
    if (w.from != hostId_ && HostHeard()) {
      heldHostWords_.push_back(std::move(w));
      continue;
    }
    PlayerPtr p = Find(w.from);
    wire::Reader r(w.bytes.data(), w.bytes.size());
    wire::Header h;
    if (p && phase_ == Phase::kInSession && r.ReadHeader(&h))
      OnSessionRecord(p, h, r);
    else
      Drop();
  }
}

void Peer::EndSession(HRESULT reason) {
  for (auto& [id, p] : players_) {
    if (p->link) enet_peer_disconnect_later(p->link, 0);
    p->link = nullptr;
    PlayerPtr q = p;
    if (p->announced)
      Deliver(id, 0, false, [q](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_DESTROY_PLAYER m{sizeof m, q->id, q->context, DPNDESTROYPLAYERREASON_CONNECTIONLOST};
        f(c, DPN_MSGID_DESTROY_PLAYER, &m);
      });
  }
  players_.clear();
  heldHostWords_.clear();
  redials_.clear();
  completing_ = false;
  Deliver(0, 0, false, [reason](PFNDPNMESSAGEHANDLER f, PVOID c) {
    DPNMSG_TERMINATE_SESSION m{sizeof m, reason, nullptr, 0};
    f(c, DPN_MSGID_TERMINATE_SESSION, &m);
  });
  phase_ = Phase::kIdle;
  isHost_ = false;
  localId_ = hostId_ = 0;
  instance_ = {};
}

// ------------------------------------------------------------ links

void Peer::OnConnect(ENetPeer* link) {
  {
    std::lock_guard lock(mutex_);
    SetLinkTimeouts(link);
    if (phase_ == Phase::kConnecting && link == connect_.link) {
      wire::Writer w({wire::kJoin, connect_.instance, 0});
      w.Guid(connect_.application);
      w.Text(ownName_);
      w.Blob(ownData_.data(), ownData_.size());
      SendTo(link, w.Bytes(), true, 0);
    } else if (PlayerPtr p = PlayerOfLink(link)) {
      SendTo(link, wire::Writer(Head(wire::kHello)).Bytes(), true, 0);  // a link we opened
      DeliverCreate(p);
      CompleteJoinIfLinked(false);
    } else if (phase_ != Phase::kInSession) {
      Refuse(link);  // no session here
    } else if (pending_.size() >= kMaxPendingLinks ||
               PendingFrom(link->address.host) >= kMaxPendingPerAddress) {
      Refuse(link);  // a joiner hears it at once, not at its time-out
    } else {
      pending_.push_back({link, 0, Clock::now() + kPendingWait});
    }
  }
  RunAfter();
}

size_t Peer::PendingFrom(uint32_t ip) const {
  return static_cast<size_t>(
      std::count_if(pending_.begin(), pending_.end(),
                    [ip](const Pending& p) { return p.link->address.host == ip; }));
}

void Peer::Refuse(ENetPeer* link) {
  wire::Writer w(Head(wire::kReject));
  w.U32(static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION));
  SendTo(link, w.Bytes(), true, 0);
  enet_peer_disconnect_later(link, 0);
}

void Peer::OnDisconnect(ENetPeer* link) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::kConnecting && link == connect_.link) {
      connect_.link = nullptr;
      DeliverConnectComplete(DPNERR_NOCONNECTION);
    }
    for (auto it = pending_.begin(); it != pending_.end();)
      it = it->link == link ? pending_.erase(it) : it + 1;
    if (PlayerPtr p = PlayerOfLink(link)) {
      p->link = nullptr;
      if (!DialAgainLater(p)) RemovePlayer(p->id, DPNDESTROYPLAYERREASON_CONNECTIONLOST, true);
    }
  }
  RunAfter();
}

void Peer::HandleJoin(ENetPeer* link, const wire::Header& h, wire::Reader& r) {
  auto pend = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.link == link; });
  GUID app;
  std::u16string name;
  std::vector<uint8_t> data;
  if (pend == pending_.end() || !isHost_ || phase_ != Phase::kInSession ||
      (!IsNullGuid(h.session) && h.session != instance_) || !r.Guid(&app) ||
      !r.Text(&name, wire::kMaxName) || !r.Blob(&data, wire::kMaxPeerData) || !r.AtEnd())
    return Drop();
  pending_.erase(pend);
  HRESULT refuse = app != session_.application              ? DPNERR_INVALIDAPPLICATION
                   : players_.size() >= session_.maxPlayers ? DPNERR_SESSIONFULL
                                                            : S_OK;
  if (refuse != S_OK) {
    wire::Writer w(Head(wire::kReject));
    w.U32(static_cast<uint32_t>(refuse));
    SendTo(link, w.Bytes(), true, 0);
    enet_peer_disconnect_later(link, 0);
    return;
  }
  auto p = std::make_shared<Player>();
  p->id = nextId_++;
  p->ip = link->address.host;
  p->port = link->address.port;
  p->name = name;
  p->data = data;
  p->link = link;
  TagLink(link, p->id);

  wire::SessionRecord s = session_;
  s.currentPlayers = static_cast<uint32_t>(players_.size() + 1);
  wire::Writer w(Head(wire::kWelcome));
  w.U32(p->id);
  w.U32(hostId_);
  wire::WriteSession(w, s);
  w.U8(static_cast<uint8_t>(players_.size()));
  for (auto& [id, q] : players_)
    wire::WritePlayer(w, {q->id, q->flags & DPNPLAYER_HOST, q->ip, q->port, q->name, q->data});
  SendTo(link, w.Bytes(), true, 0);

  wire::Writer added(Head(wire::kPlayerAdded));
  wire::WritePlayer(added, {p->id, 0, p->ip, p->port, p->name, p->data});
  SendToAll(added.Bytes(), true, 0, 0);
  AddPlayer(p);
  DeliverCreate(p);
}

void Peer::HandleWelcome(ENetPeer* link, const wire::Header& h, wire::Reader& r) {
  if (phase_ != Phase::kConnecting || link != connect_.link ||
      (!IsNullGuid(connect_.instance) && h.session != connect_.instance) || IsNullGuid(h.session))
    return Drop();
  uint32_t you, host;
  wire::SessionRecord s;
  uint8_t n;
  if (!r.U32(&you) || !r.U32(&host) || !wire::ReadSession(r, &s) || !r.U8(&n) ||
      n >= wire::kMaxPlayers || you == 0 || h.sender != host ||
      s.application != connect_.application)
    return Drop();
  std::vector<wire::PlayerRecord> others(n);
  bool hostListed = false;
  for (auto& rec : others) {
    if (!wire::ReadPlayer(r, &rec) || rec.id == you) return Drop();
    for (auto& other : others)
      if (&other != &rec && other.id == rec.id) return Drop();
    hostListed |= rec.id == host;
  }
  if (!r.AtEnd() || !hostListed) return Drop();

  instance_ = h.session;
  session_ = s;
  localId_ = you;
  hostId_ = host;
  isHost_ = false;
  phase_ = Phase::kInSession;
  auto self = std::make_shared<Player>();
  self->id = you;
  self->flags = DPNPLAYER_LOCAL;
  self->ip = endpoint_->Ip();
  self->port = endpoint_->Port();
  self->name = ownName_;
  self->data = ownData_;
  self->context = connect_.playerContext;
  AddPlayer(self);
  DeliverCreate(self);
  for (auto& rec : others) {
    auto p = std::make_shared<Player>();
    p->id = rec.id;
    p->name = rec.name;
    p->data = rec.data;
    if (rec.id == host) {
      p->flags = DPNPLAYER_HOST;
      p->ip = link->address.host;
      p->port = link->address.port;
      p->link = link;
      TagLink(p->link, p->id);
    } else {
      p->ip = rec.ip;
      p->port = rec.port;
      Dial(p);
    }
    AddPlayer(p);
    if (p->link == link) DeliverCreate(p);  // the others once their link stands
  }
  completing_ = true;
  completeBy_ = Clock::now() + kLinkWait;
  CompleteJoinIfLinked(false);
}

void Peer::Dial(const PlayerPtr& p) {
  ENetAddress a{p->ip, p->port};
  p->link = enet_host_connect(endpoint_->Host(), &a, 3, 0);
  p->dialled = true;
  p->refused = false;
  TagLink(p->link, p->id);
}

bool Peer::DialAgainLater(const PlayerPtr& p) {
  if (!p->dialled || p->heard || p->redials >= (p->refused ? kMaxRedials : 1) ||
      phase_ != Phase::kInSession)
    return false;
  auto wait = std::min<Clock::duration>(kFirstRedial * (1 << p->redials), kLongestRedial);
  auto spread = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() / 4;
  wait += std::chrono::milliseconds(wire::RandomGuid().Data1 % (spread + 1));
  p->redials++;
  redials_.push_back({p->id, Clock::now() + wait});
  return true;
}

void Peer::RedialDue(Clock::time_point now) {
  if (redials_.empty()) return;
  std::vector<Redial> due;
  for (auto it = redials_.begin(); it != redials_.end();) {
    if (now < it->at) {
      ++it;
    } else {
      due.push_back(*it);
      it = redials_.erase(it);
    }
  }
  for (const Redial& r : due) {
    PlayerPtr p = Find(r.id);
    if (!p || p->link || phase_ != Phase::kInSession) continue;  // gone, or it dialled us
    Dial(p);
    if (!p->link && !DialAgainLater(p))  // no room in our own ENet host
      RemovePlayer(p->id, DPNDESTROYPLAYERREASON_CONNECTIONLOST, true);
  }
}

void Peer::BindPending(const PlayerPtr& p) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (it->claimed == p->id && it->link->address.host == p->ip &&
        it->link->address.port == p->port && !p->link) {
      p->link = it->link;
      TagLink(p->link, p->id);
      pending_.erase(it);
      DeliverCreate(p);  // the player is ours once its link stands
      return;
    }
}

void Peer::HandleHello(ENetPeer* link, const wire::Header& h) {
  auto pend = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.link == link; });
  if (pend == pending_.end() || phase_ != Phase::kInSession || h.session != instance_ ||
      h.sender == 0 || h.sender == localId_ || pend->claimed)
    return Drop();
  pend->claimed = h.sender;
  if (PlayerPtr p = Find(h.sender)) {
    BindPending(p);
    if (p->link != link) {  // the id is someone else's, or from elsewhere
      pending_.erase(std::find_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& q) { return q.link == link; }));
      enet_peer_disconnect_later(link, 0);
      Drop();
    }
  }
  // Otherwise the host's word on this player is still on its way.
}

// ------------------------------------------------------------ records

void Peer::OnPacket(ENetPeer* link, const uint8_t* data, size_t size) {
  {
    std::lock_guard lock(mutex_);
    wire::Reader r(data, size);
    wire::Header h;
    if (size > wire::kMaxDatagram || !r.ReadHeader(&h)) {
      Drop();
    } else if (h.kind == wire::kJoin) {
      HandleJoin(link, h, r);
    } else if (h.kind == wire::kWelcome) {
      HandleWelcome(link, h, r);
    } else if (h.kind == wire::kReject) {
      uint32_t code;
      PlayerPtr p = phase_ == Phase::kInSession ? PlayerOfLink(link) : nullptr;
      if (phase_ == Phase::kConnecting && link == connect_.link && r.U32(&code) && r.AtEnd()) {
        HRESULT hr = static_cast<HRESULT>(code);
        DeliverConnectComplete(FAILED(hr) ? hr : DPNERR_HOSTREJECTEDCONNECTION);
      } else if (p && p->dialled && !p->heard && h.session == instance_ && h.sender == p->id &&
                 r.U32(&code) && r.AtEnd()) {
        p->refused = true;  // a mesh link: its close follows
      } else {
        Drop();
      }
    } else if (h.kind == wire::kHello) {
      if (r.AtEnd())
        HandleHello(link, h);
      else
        Drop();
    } else {
      PlayerPtr p = PlayerOfLink(link);
      bool hostWord = h.kind == wire::kPlayerAdded || h.kind == wire::kPlayerRemoved;
      if (!p || phase_ != Phase::kInSession || h.session != instance_ || h.sender != p->id) {
        Drop();  // a stranger, another session or a forged sender
      } else {
        p->heard = true;  // it took our link
        if (hostWord && NextInLine(p) && !SpeaksAsHost(p))
          HoldHostWord(p, data, size);  // the old host is still heard
        else
          OnSessionRecord(p, h, r);
      }
    }
  }
  RunAfter();
}

void Peer::OnSessionRecord(const PlayerPtr& p, const wire::Header& h, wire::Reader& r) {
  switch (h.kind) {
    case wire::kPlayerAdded: {
      wire::PlayerRecord rec;
      if (!SpeaksAsHost(p) || !wire::ReadPlayer(r, &rec) || !r.AtEnd() || rec.id == localId_ ||
          Find(rec.id) || players_.size() >= session_.maxPlayers)
        return Drop();
      FollowHost(p);
      auto q = std::make_shared<Player>();
      q->id = rec.id;
      q->ip = rec.ip;
      q->port = rec.port;
      q->name = rec.name;
      q->data = rec.data;
      AddPlayer(q);
      BindPending(q);  // or when its hello comes
      return;
    }
    case wire::kPlayerRemoved: {
      uint32_t id;
      if (!SpeaksAsHost(p) || !r.U32(&id) || !r.AtEnd()) return Drop();
      FollowHost(p);
      if (id == localId_)
        EndSession(DPNERR_CONNECTIONLOST);
      else
        RemovePlayer(id, DPNDESTROYPLAYERREASON_NORMAL, false);
      return;
    }
    case wire::kInfo: {
      std::u16string name;
      std::vector<uint8_t> data;
      if (!r.Text(&name, wire::kMaxName) || !r.Blob(&data, wire::kMaxPeerData) || !r.AtEnd())
        return Drop();
      p->name = name;
      p->data = data;
      Deliver(p->id, 0, false, [q = p](PFNDPNMESSAGEHANDLER f, PVOID c) {
        DPNMSG_PEER_INFO m{sizeof m, q->id, q->context};
        f(c, DPN_MSGID_PEER_INFO, &m);
      });
      return;
    }
    case wire::kData: {
      std::vector<uint8_t> payload;
      if (!r.Rest(&payload, wire::kMaxPayload)) return Drop();
      size_t bytes = payload.size();
      Deliver(
          p->id, bytes, true,
          [q = p, payload = std::move(payload)](PFNDPNMESSAGEHANDLER f, PVOID c) mutable {
            // The buffer is the handler's only while it runs.
            DPNMSG_RECEIVE m{
                sizeof m, q->id, q->context, payload.data(), static_cast<DWORD>(payload.size()),
                0,        0};
            f(c, DPN_MSGID_RECEIVE, &m);
          },
          true);  // the many: handled on this thread when nothing of the player waits
      return;
    }
    case wire::kLeave:
      if (!r.AtEnd()) return Drop();
      // The leaver closes right after this word. A disconnect of ours would be
      // resent for seconds to its address and port, where the next player may
      // already be connecting (and be cut off by it), and would count against
      // ENet's few links per address meanwhile: the link just goes.
      if (p->link) {
        enet_peer_reset(p->link);
        p->link = nullptr;
      }
      RemovePlayer(p->id, DPNDESTROYPLAYERREASON_NORMAL, true);
      return;
    case wire::kVoice: {
      uint8_t role;
      std::vector<uint8_t> payload;
      if (!r.U8(&role) || (role != kVoiceServer && role != kVoiceClient) ||
          !r.Rest(&payload, wire::kMaxVoice))
        return Drop();
      DPNID from = p->id;
      after_.push_back([this, role, from, payload = std::move(payload)] {
        std::lock_guard lock(voiceMutex_);
        if (voiceSinks_[role]) voiceSinks_[role]->OnVoice(from, payload.data(), payload.size());
      });
      return;
    }
    default: return Drop();
  }
}

// ------------------------------------------------------------ connectionless

void Peer::OnRaw(const ENetAddress& from, const uint8_t* data, size_t size) {
  {
    std::lock_guard lock(mutex_);
    wire::Reader r(data, size);
    wire::Header h;
    // Garbled and unknown datagrams alike are dropped.
    if (!r.ReadHeader(&h)) {  // NOLINT(bugprone-branch-clone)
      Drop();
    } else if (h.kind == wire::kEnumQuery) {
      GUID app;
      uint32_t nonce;
      std::vector<uint8_t> user;
      if (!IsNullGuid(h.session) || !r.Guid(&app) || !r.U32(&nonce) || !r.Blob(&user, 1000) ||
          !r.AtEnd()) {
        Drop();
      } else if (phase_ == Phase::kInSession && isHost_ && app == session_.application) {
        if (MayReply()) {
          wire::SessionRecord s = session_;
          s.currentPlayers = static_cast<uint32_t>(players_.size());
          wire::Writer w(Head(wire::kEnumResponse));
          w.U32(nonce);
          wire::WriteSession(w, s);
          endpoint_->SendRaw(from, w.Bytes());
        }
      }
    } else if (h.kind == wire::kEnumResponse) {
      uint32_t nonce;
      wire::SessionRecord s;
      auto op = enums_.end();
      if (r.U32(&nonce) && wire::ReadSession(r, &s) && r.AtEnd() && !IsNullGuid(h.session))
        op = std::find_if(enums_.begin(), enums_.end(), [&](const EnumOp& e) {
          return e.nonce == nonce && e.application == s.application;
        });
      if (op == enums_.end()) {
        Drop();  // garbled, or an answer to nothing we asked
      } else {
        GUID instance = h.session;
        std::string host = IpText(from.host);
        uint16_t port = from.port;
        std::string local = IpText(endpoint_->Ip());
        uint16_t localPort = endpoint_->Port();
        PVOID uc = op->userContext;
        DWORD rtt = static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                Clock::now() - (op->next - std::chrono::milliseconds(op->retryMs)))
                .count());
        Deliver(0, 256, true, [=](PFNDPNMESSAGEHANDLER f, PVOID c) {
          std::u16string name = s.name;
          DPN_APPLICATION_DESC d{};
          d.dwSize = sizeof d;
          d.dwFlags = s.flags;
          d.guidInstance = instance;
          d.guidApplication = s.application;
          d.dwMaxPlayers = s.maxPlayers;
          d.dwCurrentPlayers = s.currentPlayers;
          d.pwszSessionName = name.data();
          IDirectPlay8Address* sender = MakeAddress(host, port);
          IDirectPlay8Address* device = MakeAddress(local, localPort);
          DPNMSG_ENUM_HOSTS_RESPONSE m{sizeof m, sender, device, &d, nullptr, 0, uc, rtt};
          f(c, DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
          sender->Release();
          device->Release();
        });
      }
    } else if (h.kind == wire::kTurnedAway) {
      uint32_t connectId, code;
      ENetPeer* link = connect_.link;
      if (r.U32(&connectId) && r.U32(&code) && r.AtEnd() && phase_ == Phase::kConnecting && link &&
          link->address.host == from.host && link->address.port == from.port &&
          link->connectID == connectId) {
        enet_peer_reset(link);
        connect_.link = nullptr;
        HRESULT hr = static_cast<HRESULT>(code);
        DeliverConnectComplete(FAILED(hr) ? hr : DPNERR_HOSTREJECTEDCONNECTION);
      } else {
        Drop();  // garbled, or not about our connect
      }
    } else if (h.kind == wire::kNatAnswer) {
      uint32_t nonce, ip;
      uint16_t port;
      if (r.U32(&nonce) && r.U32(&ip) && r.U16(&port) && r.AtEnd() && natNonce_ &&
          nonce == natNonce_)
        natAnswers_++;
      else
        Drop();
    } else {
      Drop();
    }
  }
  RunAfter();
}

bool Peer::MayReply() {
  auto now = Clock::now();
  if (now - replyWindow_ > std::chrono::seconds(1)) {
    replyWindow_ = now;
    repliesInWindow_ = 0;
  }
  return ++repliesInWindow_ <= kMaxRepliesPerSecond;
}

void Peer::OnTurnedAway(const ENetAddress& from, enet_uint32 connectId) {
  // ENet drops such a connect silently and the joiner would wait for its
  // time-out: it is told at once, with the connect's id so that no one who
  // does not see its datagrams can refuse it for us.
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kInSession || !isHost_ || !MayReply()) return Drop();
  wire::Writer w(Head(wire::kTurnedAway));
  w.U32(connectId);
  w.U32(static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION));
  endpoint_->SendRaw(from, w.Bytes());
}

void Peer::SendEnumQueries(EnumOp& op) {
  wire::Writer w({wire::kEnumQuery, {}, 0});
  w.Guid(op.application);
  w.U32(op.nonce);
  w.Blob(op.userData.data(), op.userData.size());
  if (op.directed) {
    if (op.target.host == 0 && enet_address_set_host(&op.target, op.targetName.c_str()) != 0)
      return;
    endpoint_->SendRaw(op.target, w.Bytes());
    return;
  }
  uint32_t own = endpoint_->Ip();
  if (own == 0 || IsLoopback(own)) {
    // Loopback has no broadcast that reaches sockets bound to one address:
    // ask every address of our /24 (127.0.0.0/24 when bound to all).
    uint32_t net = own ? own & 0x00FFFFFFu : 127u;
    for (uint32_t i = 1; i < 255; ++i)
      endpoint_->SendRaw({net | i << 24, op.target.port}, w.Bytes());
  }
  if (!IsLoopback(own)) {
    endpoint_->SendRaw({0xFFFFFFFFu, op.target.port}, w.Bytes());
    if (own) endpoint_->SendRaw({own | 0xFF000000u, op.target.port}, w.Bytes());
  }
}

void Peer::QueryNatResolvers(IDirectPlay8Address* device) {
  std::u16string list, user;
  if (!AddressString(device, "natresolver", &list) || list.empty()) return;
  bool hasUser = AddressString(device, "natresolveruserstring", &user);
  natNonce_ = static_cast<uint32_t>(wire::RandomGuid().Data1) | 1;
  std::string text = Narrow(list);
  size_t start = 0;
  while (start <= text.size() && natQueries_.size() < 8) {
    size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    size_t colon = item.rfind(':');
    uint32_t port = 6073;
    if (colon != std::string::npos) {
      port = static_cast<uint32_t>(std::strtoul(item.c_str() + colon + 1, nullptr, 10));
      item.resize(colon);
    }
    if (item.empty() || port == 0 || port > 0xFFFF) continue;
    natQueries_.push_back({natNonce_, {0, static_cast<uint16_t>(port)}, item, user, hasUser});
  }
  if (endpoint_) endpoint_->Post([] {});
}

void Peer::OnTick() {
  {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    for (auto it = enums_.begin(); it != enums_.end();) {
      EnumOp& op = *it;
      if (op.left > 0 && now >= op.next) {
        SendEnumQueries(op);
        if (op.left != INFINITE) op.left--;
        op.next = now + std::chrono::milliseconds(op.left ? op.retryMs : op.timeOutMs);
      } else if (op.left == 0 && now >= op.next) {
        DPNHANDLE h = op.handle;
        PVOID uc = op.userContext;
        Deliver(0, 0, false, [h, uc](PFNDPNMESSAGEHANDLER f, PVOID c) {
          DPNMSG_ASYNC_OP_COMPLETE m{sizeof m, h, uc, S_OK};
          f(c, DPN_MSGID_ASYNC_OP_COMPLETE, &m);
        });
        it = enums_.erase(it);
        continue;
      }
      ++it;
    }
    if (completing_ && now > completeBy_) CompleteJoinIfLinked(true);
    ReplayHostWords(now);
    RedialDue(now);
    if (phase_ == Phase::kConnecting && now > connect_.deadline) {
      if (connect_.link) enet_peer_reset(connect_.link);
      connect_.link = nullptr;
      DeliverConnectComplete(DPNERR_TIMEDOUT);
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (now > it->deadline) {
        enet_peer_disconnect_now(it->link, 0);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    // The send-queue figures. Mostly every link's queue is empty and every
    // figure 0 from pass to pass, which one look at each ENet link shows
    // without a walk of the players.
    // (A thread whose endpoint is not yet ours, just opened, walks them.)
    const ENetHost* host = endpoint_ && endpoint_->OnServiceThread() ? endpoint_->Host() : nullptr;
    bool queued = sendFigures_ || !host;
    for (size_t i = 0; !queued && i < host->peerCount; ++i)
      queued = !enet_list_empty(&host->peers[i].outgoingCommands);
    if (queued) {
      sendFigures_ = false;
      for (auto& [id, p] : players_) {
        if (p->link) {
          uint32_t count = 0, bytes = 0;
          for (ENetListIterator c = enet_list_begin(&p->link->outgoingCommands);
               c != enet_list_end(&p->link->outgoingCommands); c = enet_list_next(c)) {
            auto* cmd = reinterpret_cast<ENetOutgoingCommand*>(c);
            if (!cmd->packet) continue;
            count++;
            bytes += static_cast<uint32_t>(cmd->packet->dataLength);
          }
          if (p->transportMessages.load(std::memory_order_relaxed) != count)
            p->transportMessages = count;
          if (p->queuedBytes.load(std::memory_order_relaxed) != bytes) p->queuedBytes = bytes;
        }
        sendFigures_ |= p->transportMessages || p->queuedBytes;
      }
    }
    for (auto& q : natQueries_) {
      if (enet_address_set_host(&q.to, q.toName.c_str()) != 0) continue;
      wire::Writer w({wire::kNatQuery, {}, 0});
      w.U32(q.nonce);
      w.U8(q.hasUser ? 1 : 0);
      w.Text(q.user.substr(0, 255));
      endpoint_->SendRaw(q.to, w.Bytes());
    }
    natQueries_.clear();
  }
  RunAfter();
}

bool Peer::WantsTicks() {
  std::lock_guard lock(mutex_);
  return phase_ != Phase::kIdle || completing_ || !enums_.empty() || !pending_.empty() ||
         !natQueries_.empty() || !after_.empty();
}

// ------------------------------------------------------------ voice carriage

void Peer::AttachVoice(uint8_t role, VoiceSink* sink) {
  if (role != kVoiceServer && role != kVoiceClient) return;
  std::lock_guard lock(voiceMutex_);
  voiceSinks_[role] = sink;
}

void Peer::DetachVoice(uint8_t role, VoiceSink* sink) {
  if (role != kVoiceServer && role != kVoiceClient) return;
  std::lock_guard lock(voiceMutex_);
  if (voiceSinks_[role] == sink) voiceSinks_[role] = nullptr;
}

HRESULT Peer::SendVoice(DPNID to, uint8_t role, const uint8_t* data, size_t size, bool reliable) {
  if (size > wire::kMaxVoice || (size && !data)) return DPNERR_INVALIDPARAM;
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kInSession || !endpoint_) return DPNERR_NOCONNECTION;
  std::vector<uint8_t> payload(data, data + size);
  if (to == localId_) {
    DPNID from = localId_;
    endpoint_->Post([this, role, from, payload] {
      std::lock_guard held(voiceMutex_);
      if (voiceSinks_[role]) voiceSinks_[role]->OnVoice(from, payload.data(), payload.size());
    });
    return S_OK;
  }
  if (to != 0 && !Find(to)) return DPNERR_INVALIDPLAYER;
  wire::Writer w(Head(wire::kVoice));
  w.U8(role);
  w.Raw(payload.data(), payload.size());
  auto bytes = w.Bytes();
  endpoint_->Post([this, bytes, to, reliable] {
    std::lock_guard held(mutex_);
    SendToEach(to, bytes, reliable, 2, false);
  });
  return S_OK;
}

DPNID Peer::LocalPlayer() {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::kInSession ? localId_ : 0;
}

DPNID Peer::HostPlayer() {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::kInSession ? hostId_ : 0;
}

}  // namespace dplay
