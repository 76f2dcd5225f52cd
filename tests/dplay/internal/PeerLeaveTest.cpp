// Players that leave, go silent, or were the host: everyone left is told,
// and a session that loses its host goes on under exactly one new host.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <enet/enet.h>

#include "dplay/src/Wire.h"
#include "tests/dplay/DPlayFixture.h"

namespace dptest {
namespace {

using namespace dplay;

class PeerLeaveTest : public DPlayTest {};

bool Destroyed(TestPeer& p, DPNID id, double seconds = 10) {
  return p.WaitFor(
      [&](const std::vector<Event>& ev) {
        return std::any_of(ev.begin(), ev.end(), [&](const Event& e) {
          return e.type == DPN_MSGID_DESTROY_PLAYER && e.player == id;
        });
      },
      seconds);
}

TEST_F(PeerLeaveTest, APeerThatClosesOrGoesSilentIsDestroyedEverywhere) {
  TestPeer a("127.0.131.2"), b("127.0.131.3");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));

  // C runs in a process of its own (a fresh one: a fork of this one, whose
  // threads run, could not start threads), joins, then dies without a word.
  int ready[2];
  ASSERT_EQ(0, pipe2(ready, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  const char* argv[] = {CORVA_DPLAY_PEER_PATH, "127.0.131.4", a.ip().c_str(), nullptr};
  struct Child {
    pid_t pid = 0;
    void Kill() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Child() { Kill(); }  // also when the test stops early
  } child;
  ASSERT_EQ(0,
            posix_spawn(&child.pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ));
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(ready[0], &c, 1) == 1) said += c;
  close(ready[0]);
  DPNID cId = DPNID(std::strtoul(said.c_str(), nullptr, 10));
  ASSERT_NE(0u, cId) << "the peer process did not join: \"" << said << "\"";
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  child.Kill();
  EXPECT_TRUE(Destroyed(a, cId, 12));
  EXPECT_TRUE(Destroyed(b, cId, 12));
  auto destroyed = a.EventsOf(DPN_MSGID_DESTROY_PLAYER);
  EXPECT_EQ(ContextFor(cId), destroyed.back().context);

  // B leaves properly: A hears it at once; A stays host of a live session.
  DPNID bId = b.id();
  b.dp()->Close(0);
  EXPECT_TRUE(Destroyed(a, bId, 3));
  EXPECT_EQ(1u, a.Counters().players);
  EXPECT_TRUE(a.EventsOf(DPN_MSGID_HOST_MIGRATE).empty());
}

TEST_F(PeerLeaveTest, TheOldestPlayerHostsWhenTheHostLeaves) {
  TestPeer a("127.0.132.2"), b("127.0.132.3"), c("127.0.132.4");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_EQ(S_OK, c.ConnectTo(a.ip()));
  for (TestPeer* p : {&a, &b, &c}) ASSERT_TRUE(p->WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  DPNID aId = a.id(), bId = b.id(), cId = c.id();
  ASSERT_LT(bId, cId);

  a.dp()->Close(0);
  for (TestPeer* p : {&b, &c}) {
    ASSERT_TRUE(Destroyed(*p, aId, 5));
    ASSERT_TRUE(p->WaitForType(DPN_MSGID_HOST_MIGRATE));
    auto migrations = p->EventsOf(DPN_MSGID_HOST_MIGRATE);
    EXPECT_EQ(1u, migrations.size());
    EXPECT_EQ(bId, migrations.front().player) << "everyone agrees on one new host";
    EXPECT_TRUE(p->EventsOf(DPN_MSGID_TERMINATE_SESSION).empty());
  }
  EXPECT_EQ(ContextFor(bId), c.EventsOf(DPN_MSGID_HOST_MIGRATE).front().context);
  // Exactly one of them sees itself as host.
  auto isHost = [](TestPeer& p, DPNID id) {
    DWORD size = 0;
    p.dp()->GetPeerInfo(id, nullptr, &size, 0);
    std::vector<uint8_t> buffer(size);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    EXPECT_EQ(S_OK, p.dp()->GetPeerInfo(id, info, &size, 0));
    return (info->dwPlayerFlags & DPNPLAYER_HOST) != 0;
  };
  EXPECT_TRUE(isHost(b, bId));
  EXPECT_TRUE(isHost(c, bId));
  EXPECT_FALSE(isHost(c, cId));

  // Datagrams still flow, and a newcomer joins the new host at its address.
  c.SendToAll({1, 2, 3, 4});
  EXPECT_TRUE(b.WaitForType(DPN_MSGID_RECEIVE));
  TestPeer d("127.0.132.5");
  ASSERT_EQ(S_OK, d.ConnectTo(b.ip(), 7464));
  EXPECT_TRUE(d.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  EXPECT_TRUE(c.WaitForType(DPN_MSGID_CREATE_PLAYER, 4));
  std::set<DPNID> ids{bId, cId, d.id()};
  EXPECT_EQ(3u, ids.size()) << "the new host gives out fresh ids";
}

// A host of the test's making that speaks the wire by hand over ENet: it
// admits joiners as a peer's host does, and can drop one player's link
// while the others' stand, so that only that player sees the host go.
class HandMadeHost {
 public:
  static constexpr DPNID kId = 0x101;

  explicit HandMadeHost(const std::string& ip) : ip_(ip) {
    enet_initialize();
    inet_pton(AF_INET, ip.c_str(), &address_.host);
    address_.port = 7463;
    host_ = enet_host_create(&address_, 8, 3, 0, 0);
    EXPECT_NE(nullptr, host_);
    if (host_) thread_ = std::thread([this] { Run(); });
  }
  ~HandMadeHost() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  HandMadeHost(const HandMadeHost&) = delete;
  HandMadeHost& operator=(const HandMadeHost&) = delete;

  const char* Ip() const { return ip_.c_str(); }
  // Closes the link to this player at once (it hears the host go); the
  // others' links stand.
  void Cut(DPNID id) { cut_ = id; }
  // Closes that link, then falls silent to everyone, as a killed host: the
  // others notice only on their links' time-outs.
  void CutAndDie(DPNID id) {
    dies_ = true;
    cut_ = id;
  }
  // Stops for a while, as a stopped process: no datagram read or sent.
  void Hiccup(std::chrono::milliseconds stall) {
    stallUntil_ = (std::chrono::steady_clock::now() + stall).time_since_epoch().count();
  }

 private:
  struct Joined {
    wire::PlayerRecord record;
    ENetPeer* link;
  };

  void Send(ENetPeer* link, const wire::Writer& w) {
    const auto& bytes = w.Bytes();
    enet_peer_send(link, 0,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }

  void Admit(ENetPeer* link, const uint8_t* data, size_t size) {
    wire::Reader r(data, size);
    wire::Header h;
    GUID app;
    wire::PlayerRecord p;
    if (!r.ReadHeader(&h) || h.kind != wire::kJoin || !r.Guid(&app) || !r.Text(&p.name, 64) ||
        !r.Blob(&p.data, 1024))
      return;
    p.id = next_++;
    p.ip = link->address.host;
    p.port = link->address.port;
    wire::Writer w({wire::kWelcome, session_, kId});
    w.U32(p.id);
    w.U32(kId);
    wire::WriteSession(w, {0x244, kApp, 50, uint32_t(joined_.size() + 2), u"HAND"});
    w.U8(uint8_t(joined_.size() + 1));
    wire::WritePlayer(w, {kId, DPNPLAYER_HOST, address_.host, address_.port, u"HOST", {}});
    for (auto& [id, j] : joined_) wire::WritePlayer(w, j.record);
    Send(link, w);
    wire::Writer added({wire::kPlayerAdded, session_, kId});
    wire::WritePlayer(added, p);
    for (auto& [id, j] : joined_) Send(j.link, added);
    joined_[p.id] = {p, link};
  }

  void Run() {
    while (!stop_) {
      if (dead_ || std::chrono::steady_clock::now().time_since_epoch().count() < stallUntil_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      ENetEvent e;
      while (enet_host_service(host_, &e, 10) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          Admit(e.peer, e.packet->data, e.packet->dataLength);
          enet_packet_destroy(e.packet);
        }
      if (DPNID id = cut_.exchange(0); id && joined_.count(id)) {
        enet_peer_disconnect_now(joined_[id].link, 0);
        joined_.erase(id);
        dead_ = dies_.load();
      }
    }
  }

  std::string ip_;
  ENetAddress address_{};
  ENetHost* host_ = nullptr;
  GUID session_ = wire::RandomGuid();
  DPNID next_ = kId + 1;
  std::map<DPNID, Joined> joined_;  // the service thread's
  std::atomic<DPNID> cut_{0};
  std::atomic<bool> dies_{false};
  std::atomic<int64_t> stallUntil_{0};  // steady clock ticks
  bool dead_ = false;                   // the service thread's
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Whether the events hold one of this type for this player.
bool Has(const std::vector<Event>& ev, DWORD type, DPNID player) {
  return std::any_of(ev.begin(), ev.end(),
                     [&](const Event& e) { return e.type == type && e.player == player; });
}

// A hand-made host at NET.2 with B (NET.3, the next in line) and C (NET.4)
// joined.
struct HandMadeSession {
  explicit HandMadeSession(const std::string& net)
      : a(net + ".2"), b(net + ".3"), c(net + ".4"), newcomerIp(net + ".5") {}
  // False, with a failure said, when B and C do not both get in.
  bool Join() {
    if (b.ConnectTo(a.Ip()) != S_OK || c.ConnectTo(a.Ip()) != S_OK) return Fail("a join failed");
    for (TestPeer* p : {&b, &c})
      if (!p->WaitForType(DPN_MSGID_CREATE_PLAYER, 3)) return Fail("no players");
    bId = b.id();
    cId = c.id();
    return bId < cId || Fail("B is not the next in line");
  }
  static bool Fail(const char* why) {
    ADD_FAILURE() << why;
    return false;
  }
  HandMadeHost a;
  TestPeer b, c;
  std::string newcomerIp;
  DPNID bId = 0, cId = 0;
};

// Each player notices a silent host on its own link's time-out. The next in
// line may already host and admit a newcomer while another player's link to
// the old host has not yet timed out: that player follows the new host at
// its word once the old one is silent, and the newcomer's link to it is
// taken, not left to expire.
TEST_F(PeerLeaveTest, APlayerOfTheOldHostFollowsTheNewAndGetsItsNewcomer) {
  HandMadeSession s("127.0.135");
  ASSERT_TRUE(s.Join());
  TestPeer &b = s.b, &c = s.c;

  s.a.CutAndDie(s.bId);
  ASSERT_TRUE(Destroyed(b, HandMadeHost::kId, 5));
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_HOST_MIGRATE));
  ASSERT_TRUE(c.EventsOf(DPN_MSGID_HOST_MIGRATE).empty()) << "C's link has not timed out yet";

  TestPeer d(s.newcomerIp);
  ASSERT_EQ(S_OK, d.ConnectTo(b.ip(), 7464));
  ASSERT_TRUE(d.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));  // itself, B and C
  DPNID dId = d.id();
  EXPECT_TRUE(c.WaitFor([&](const std::vector<Event>& ev) {
    return Has(ev, DPN_MSGID_CREATE_PLAYER, dId);
  })) << "C takes the newcomer the new host names";
  EXPECT_TRUE(Destroyed(c, HandMadeHost::kId, 5));
  ASSERT_TRUE(c.WaitForType(DPN_MSGID_HOST_MIGRATE));
  auto migrations = c.EventsOf(DPN_MSGID_HOST_MIGRATE);
  ASSERT_EQ(1u, migrations.size());
  EXPECT_EQ(s.bId, migrations.front().player);
  // C and the newcomer hear each other.
  c.SendToAll({1, 2, 3, 4});
  EXPECT_TRUE(
      d.WaitFor([&](const std::vector<Event>& ev) { return Has(ev, DPN_MSGID_RECEIVE, s.cId); }));
  EXPECT_FALSE(Has(d.Events(), DPN_MSGID_DESTROY_PLAYER, s.cId));
}

// A host that is still heard stays the host, whatever its next in line
// says: only B's link to it is cut, so B takes over alone and names a
// newcomer to C, which keeps its host and never takes the newcomer.
TEST_F(PeerLeaveTest, TheNextInLineCannotTakeOverFromAHostStillHeard) {
  HandMadeSession s("127.0.136");
  ASSERT_TRUE(s.Join());

  s.a.Cut(s.bId);
  ASSERT_TRUE(s.b.WaitForType(DPN_MSGID_HOST_MIGRATE));
  TestPeer d(s.newcomerIp);
  ASSERT_EQ(S_OK, d.ConnectTo(s.b.ip(), 7464));
  ASSERT_TRUE(d.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  DPNID dId = d.id();
  // The newcomer's link to C is never taken: it expires, and with it C at D.
  ASSERT_TRUE(Destroyed(d, s.cId, 10));
  EXPECT_TRUE(s.c.EventsOf(DPN_MSGID_HOST_MIGRATE).empty());
  EXPECT_FALSE(Has(s.c.Events(), DPN_MSGID_DESTROY_PLAYER, HandMadeHost::kId))
      << "C dropped a host it still hears";
  EXPECT_FALSE(Has(s.c.Events(), DPN_MSGID_CREATE_PLAYER, dId));
}

// A word held while the old host was still heard is taken once its speaker
// has become the host here another way: the old host's link closes, and C
// follows B as host with the newcomer B named.
TEST_F(PeerLeaveTest, AHeldHostWordIsTakenOnceItsSpeakerHosts) {
  HandMadeSession s("127.0.138");
  ASSERT_TRUE(s.Join());

  s.a.Cut(s.bId);
  ASSERT_TRUE(s.b.WaitForType(DPN_MSGID_HOST_MIGRATE));
  TestPeer d(s.newcomerIp);
  ASSERT_EQ(S_OK, d.ConnectTo(s.b.ip(), 7464));
  ASSERT_TRUE(d.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  DPNID dId = d.id();
  s.a.Cut(s.cId);
  ASSERT_TRUE(Destroyed(s.c, HandMadeHost::kId, 5));
  EXPECT_TRUE(s.c.WaitFor(
      [&](const std::vector<Event>& ev) { return Has(ev, DPN_MSGID_CREATE_PLAYER, dId); }, 5));
  ASSERT_TRUE(s.c.WaitForType(DPN_MSGID_HOST_MIGRATE));
  auto migrations = s.c.EventsOf(DPN_MSGID_HOST_MIGRATE);
  ASSERT_EQ(1u, migrations.size());
  EXPECT_EQ(s.bId, migrations.front().player);
}

// A player of the test's making that joins a host and then lies: on every
// link the later players open to it, it says as host that the host has gone.
class Forger {
 public:
  Forger(const std::string& ip, const std::string& hostIp) {
    ENetAddress own{}, host{};
    inet_pton(AF_INET, ip.c_str(), &own.host);
    own.port = 7464;
    inet_pton(AF_INET, hostIp.c_str(), &host.host);
    host.port = 7463;
    host_ = enet_host_create(&own, 8, 3, 0, 0);
    EXPECT_NE(nullptr, host_);
    if (!host_) return;
    hostLink_ = enet_host_connect(host_, &host, 3, 0);
    thread_ = std::thread([this] { Run(); });
  }
  ~Forger() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  Forger(const Forger&) = delete;
  Forger& operator=(const Forger&) = delete;

  DPNID Id() const { return id_; }  // once the host has welcomed it
  void StartLying() { lying_ = true; }

 private:
  void Run() {
    auto nextLie = std::chrono::steady_clock::now();
    while (!stop_) {
      ENetEvent e;
      while (enet_host_service(host_, &e, 10) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT && e.peer == hostLink_) {
          wire::Writer w({wire::kJoin, {}, 0});
          w.Guid(kApp);
          w.Text(u"FORGER");
          w.Blob(nullptr, 0);
          Send(hostLink_, w);
        } else if (e.type == ENET_EVENT_TYPE_CONNECT) {
          others_.push_back(e.peer);
        } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          wire::Reader r(e.packet->data, e.packet->dataLength);
          wire::Header h;
          uint32_t you, host;
          if (e.peer == hostLink_ && r.ReadHeader(&h) && h.kind == wire::kWelcome && r.U32(&you) &&
              r.U32(&host)) {
            session_ = h.session;
            hostId_ = host;
            id_ = you;
          }
          enet_packet_destroy(e.packet);
        }
      }
      if (lying_ && std::chrono::steady_clock::now() >= nextLie) {
        nextLie += std::chrono::milliseconds(100);
        wire::Writer w({wire::kPlayerRemoved, session_, id_});
        w.U32(hostId_);
        for (ENetPeer* link : others_) Send(link, w);
      }
    }
  }
  static void Send(ENetPeer* link, const wire::Writer& w) {
    const auto& bytes = w.Bytes();
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(link, 0, packet) != 0) enet_packet_destroy(packet);
  }

  ENetHost* host_ = nullptr;
  ENetPeer* hostLink_ = nullptr;
  std::vector<ENetPeer*> others_;  // the service thread's
  GUID session_{};
  DPNID hostId_ = 0;
  std::atomic<DPNID> id_{0};
  std::atomic<bool> lying_{false}, stop_{false};
  std::thread thread_;
};

// The next in line says "the host has gone" every 100 ms while the host
// stalls for 1.1 s: a silence shorter than any link's time-out is no proof,
// so both other players keep their host and no one follows the liar.
TEST_F(PeerLeaveTest, ANextInLineCannotSplitTheSessionDuringAHiccup) {
  HandMadeHost a("127.0.139.2");
  Forger liar("127.0.139.3", a.Ip());
  for (int i = 0; i < 300 && !liar.Id(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(0u, liar.Id()) << "the liar did not join";
  TestPeer c("127.0.139.4"), d("127.0.139.5");
  ASSERT_EQ(S_OK, c.ConnectTo(a.Ip()));
  ASSERT_EQ(S_OK, d.ConnectTo(a.Ip()));
  for (TestPeer* p : {&c, &d})
    ASSERT_TRUE(p->WaitFor([&](const std::vector<Event>& ev) {
      return Has(ev, DPN_MSGID_CREATE_PLAYER, liar.Id());
    })) << "linked to the liar";

  liar.StartLying();
  a.Hiccup(std::chrono::milliseconds(1100));
  std::this_thread::sleep_for(
      std::chrono::milliseconds(3000));  // the hiccup, and past the words' life
  for (TestPeer* p : {&c, &d}) {
    EXPECT_FALSE(Has(p->Events(), DPN_MSGID_DESTROY_PLAYER, HandMadeHost::kId))
        << p->ip() << " dropped a host that only stalled";
    EXPECT_TRUE(p->EventsOf(DPN_MSGID_HOST_MIGRATE).empty()) << p->ip();
    EXPECT_TRUE(p->EventsOf(DPN_MSGID_TERMINATE_SESSION).empty()) << p->ip();
  }
}

// While the host stalls, guaranteed messages to it beyond ENet's window wait
// in the send queue, and the queue empties once the host reads again.
TEST_F(PeerLeaveTest, MessagesToAStalledHostWaitInTheSendQueue) {
  HandMadeHost a("127.0.143.2");
  TestPeer b("127.0.143.3");
  ASSERT_EQ(S_OK, b.ConnectTo(a.Ip()));
  auto queued = [&] {
    DWORD messages = 0, bytes = 0;
    EXPECT_EQ(S_OK, b.dp()->GetSendQueueInfo(HandMadeHost::kId, &messages, &bytes, 0));
    return std::pair{messages, bytes};
  };
  auto waitFor = [&](auto pred) {
    for (int i = 0; i < 300 && !pred(queued()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return queued();
  };
  a.Hiccup(std::chrono::milliseconds(1500));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its service call ends
  const std::vector<uint8_t> message(1000, 0x5A);
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(SUCCEEDED(b.SendToAll(message, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK)));
  // Some went out into the window; those behind it are ENet's.
  auto [messages, bytes] = waitFor([](auto q) { return q.second > 0 && q.first < 100; });
  EXPECT_GT(messages, 0u) << "nothing held back by the stalled host's window";
  EXPECT_LT(messages, 100u);
  EXPECT_GE(bytes, message.size());
  auto drained = waitFor([](auto q) { return q.first == 0 && q.second == 0; });
  EXPECT_EQ(0u, drained.first) << "the queue stays full after the host reads again";
  EXPECT_EQ(0u, drained.second);
}

// A player that left is gone for good at the host: whoever comes next from
// that address, even from the very port, is a new player and gets in.
TEST_F(PeerLeaveTest, APlayerRejoinsAtOnceFromTheAddressAnotherJustLeft) {
  struct Case {
    const char* what;
    uint16_t firstPort;
    uint16_t portStep;
  } cases[] = {
      {"the same port every time", 7464, 0},
      {"a new port every time (more than ENet's duplicates per address)", 7470, 1},
  };
  TestPeer host("127.0.134.2");
  ASSERT_EQ(S_OK, host.Host());
  for (const Case& c : cases) {
    for (int join = 0; join < 8; ++join) {
      size_t destroyed = host.EventsOf(DPN_MSGID_DESTROY_PLAYER).size();
      {
        TestPeer guest("127.0.134.3");
        HRESULT hr = guest.ConnectTo(host.ip(), 7463, uint16_t(c.firstPort + join * c.portStep));
        ASSERT_EQ(S_OK, hr) << c.what << ", join " << join << ", hr " << std::hex << hr;
        ASSERT_EQ(2u, host.Counters().players) << c.what << ", join " << join;
      }
      ASSERT_TRUE(host.WaitForType(DPN_MSGID_DESTROY_PLAYER, destroyed + 1, 3))
          << c.what << ", join " << join;
    }
  }
  EXPECT_EQ(1u, host.Counters().players);
}

TEST_F(PeerLeaveTest, WithoutHostMigrationTheSessionEnds) {
  TestPeer a("127.0.133.2"), b("127.0.133.3");
  ASSERT_EQ(S_OK, a.Host(7463, kApp, DPNSESSION_NODPNSVR));
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  a.dp()->Close(0);
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_TERMINATE_SESSION, 1, 5));
  EXPECT_TRUE(b.EventsOf(DPN_MSGID_HOST_MIGRATE).empty());
  EXPECT_EQ(DPNERR_NOCONNECTION, b.SendToAll({1, 2, 3, 4}));
}

}  // namespace
}  // namespace dptest
