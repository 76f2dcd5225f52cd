// Hostile datagrams at a peer's port: random bytes, cut and oversized
// records, another session's GUID, forged senders, a flooding player. The
// peer drops and counts them, keeps its session and bounds its queues.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include <enet/enet.h>

#include "dplay/src/Wire.h"
#include "tests/dplay/DPlayFixture.h"

namespace dptest {
namespace {

using namespace dplay;

class GarbageTest : public DPlayTest {};

class RawSocket {
 public:
  explicit RawSocket(const std::string& ip) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~RawSocket() { close(fd_); }
  void Send(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

 private:
  int fd_;
};

std::vector<uint8_t> Record(uint8_t kind, const GUID& session, uint32_t sender,
                            const std::vector<uint8_t>& body) {
  wire::Writer w({kind, session, sender});
  w.Raw(body.data(), body.size());
  return w.Bytes();
}

TEST_F(GarbageTest, HostileDatagramsAreDroppedAndTheSessionLives) {
  TestPeer a("127.0.141.2"), b("127.0.141.3");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 2));
  DPNID bId = b.id();

  RawSocket attacker("127.0.141.9");
  // The peer has read what came before more is sent: a burst beyond the
  // socket's buffer would be dropped by the kernel, uncounted, not by the peer.
  const uint64_t before = a.Counters().datagramsReceived;
  uint64_t sent = 0;
  auto send = [&](const std::vector<uint8_t>& bytes) {
    attacker.Send(a.ip(), 7463, bytes);
    if (++sent % 16 == 0)
      EXPECT_TRUE(
          a.WaitFor([&](auto&) { return a.Counters().datagramsReceived >= before + sent; }, 5))
          << "the peer stopped reading";
  };
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> ours;  // datagrams with our magic: every one is counted
  // Random bytes of every size, some of them under our magic.
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes(rng() % 1400 + 1);
    for (auto& x : bytes) x = static_cast<uint8_t>(rng());
    send(bytes);
    if (bytes.size() >= 4) {
      bytes[0] = 'C', bytes[1] = 'V', bytes[2] = 'D', bytes[3] = 'P';
      ours.push_back(bytes);
    }
  }
  // Records of every kind, cut at every length, and one byte too long.
  GUID someSession = wire::RandomGuid();
  std::vector<uint8_t> query;
  {
    wire::Writer w({wire::kEnumQuery, {}, 0});
    w.Guid(kApp);
    w.U32(5);
    w.Blob(nullptr, 0);
    query = w.Bytes();
  }
  for (size_t cut = 1; cut < query.size(); ++cut)
    ours.push_back(std::vector<uint8_t>(query.begin(), query.begin() + cut));
  std::vector<uint8_t> longer = query;
  longer.push_back(0);
  ours.push_back(longer);
  // Session records sent without a link, under a forged sender and GUID.
  for (uint8_t kind :
       std::vector<uint8_t>{wire::kData, wire::kInfo, wire::kLeave, wire::kPlayerRemoved,
                            wire::kWelcome, wire::kEnumResponse, wire::kNatAnswer, 99})
    ours.push_back(Record(kind, someSession, bId, {1, 2, 3, 4}));
  for (const auto& bytes : ours) send(bytes);
  // Oversized: cut by the socket, refused whole.
  for (size_t size : {4097, 9000, 65000})
    attacker.Send(a.ip(), 7463, std::vector<uint8_t>(size, 'C'));

  ASSERT_TRUE(a.WaitFor([&](auto&) { return a.Counters().datagramsDropped >= ours.size(); }, 5))
      << a.Counters().datagramsDropped << " of " << ours.size() << " received "
      << a.Counters().datagramsReceived;
  // Nothing of it reached the application.
  for (auto& e : a.Events()) {
    EXPECT_NE(DPN_MSGID_DESTROY_PLAYER, e.type);
    EXPECT_NE(DPN_MSGID_TERMINATE_SESSION, e.type);
    EXPECT_NE(DPN_MSGID_RECEIVE, e.type);
  }
  EXPECT_EQ(2u, a.Counters().players);
  // The session works as before.
  b.SendToAll({5, 6, 7, 8});
  EXPECT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE));
}

// A player of our own making that speaks the wire by hand over ENet.
class HandMadePlayer {
 public:
  explicit HandMadePlayer(const std::string& ip) {
    enet_initialize();
    ENetAddress own{};
    inet_pton(AF_INET, ip.c_str(), &own.host);
    host_ = enet_host_create(&own, 4, 3, 0, 0);
  }
  ~HandMadePlayer() { enet_host_destroy(host_); }
  // Joins the session at ip:7463; false when no welcome came.
  bool Join(const std::string& ip) {
    ENetAddress to{0, 7463};
    inet_pton(AF_INET, ip.c_str(), &to.host);
    link_ = enet_host_connect(host_, &to, 3, 0);
    if (!WaitFor(ENET_EVENT_TYPE_CONNECT)) return false;
    wire::Writer w({wire::kJoin, {}, 0});
    w.Guid(kApp);
    w.Text(u"MALLORY");
    w.Blob(nullptr, 0);
    Send(w.Bytes(), 0);
    for (int i = 0; i < 100; ++i) {
      ENetEvent e;
      if (enet_host_service(host_, &e, 50) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
        wire::Reader r(e.packet->data, e.packet->dataLength);
        wire::Header h;
        if (r.ReadHeader(&h) && h.kind == wire::kWelcome && r.U32(&id)) session = h.session;
        enet_packet_destroy(e.packet);
        if (id) return true;
      }
    }
    return false;
  }
  void Send(const std::vector<uint8_t>& bytes, uint8_t channel) {
    enet_peer_send(link_, channel,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  void Pump(int ms) {
    ENetEvent e;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
      if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(e.packet);
  }
  DPNID id = 0;
  GUID session{};

 private:
  bool WaitFor(ENetEventType type) {
    for (int i = 0; i < 100; ++i) {
      ENetEvent e;
      if (enet_host_service(host_, &e, 50) > 0 && e.type == type) return true;
    }
    return false;
  }
  ENetHost* host_;
  ENetPeer* link_ = nullptr;
};

TEST_F(GarbageTest, APlayerThatForgesSendersOrSessionsIsNotBelieved) {
  TestPeer a("127.0.142.2"), b("127.0.142.3");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  HandMadePlayer m("127.0.142.4");
  ASSERT_TRUE(m.Join(a.ip()));
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  auto before = a.Counters().datagramsDropped;

  std::vector<std::vector<uint8_t>> forged = {
      Record(wire::kLeave, m.session, b.id(), {}),                  // leaves as B
      Record(wire::kPlayerRemoved, m.session, m.id, {0, 0, 0, 0}),  // removes as if host
      Record(wire::kData, wire::RandomGuid(), m.id, {1, 2, 3, 4}),  // another session
      Record(wire::kData, m.session, b.id(), {1, 2, 3, 4}),         // data as B
      Record(wire::kInfo, m.session, m.id, {0xFF, 0xFF}),           // info cut short
      Record(wire::kJoin, m.session, 0, {}),                        // a second join
  };
  for (auto& f : forged) m.Send(f, 0);
  m.Pump(300);
  ASSERT_TRUE(
      a.WaitFor([&](auto&) { return a.Counters().datagramsDropped >= before + forged.size(); }, 5));
  EXPECT_TRUE(a.EventsOf(DPN_MSGID_DESTROY_PLAYER).empty());
  EXPECT_TRUE(a.EventsOf(DPN_MSGID_RECEIVE).empty());
  EXPECT_TRUE(a.EventsOf(DPN_MSGID_PEER_INFO).empty());
  EXPECT_EQ(3u, a.Counters().players);

  // Its honest record passes, under its own id.
  m.Send(Record(wire::kData, m.session, m.id, {9, 9, 9, 9}), 1);
  m.Pump(100);
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE));
  EXPECT_EQ(m.id, a.EventsOf(DPN_MSGID_RECEIVE).front().player);
}

TEST_F(GarbageTest, AFloodingPlayerCannotGrowTheQueueWithoutBound) {
  TestPeer a("127.0.147.2"), b("127.0.147.3");  // 143 is the join flood's
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 2));
  a.receiveDelayMs = 2;  // a slow application
  std::vector<uint8_t> big(4000, 0xAB);
  uint64_t highest = 0, highestBytes = 0;
  // Guaranteed, so that the transport delivers all of it however busy the machine.
  for (int i = 0; i < 3000; ++i) {
    b.SendToAll(big, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_NOCOMPLETE);
    if (i % 100 == 0) {
      auto c = a.Counters();
      highest = std::max(highest, c.queuedMessages);
      highestBytes = std::max(highestBytes, c.queuedBytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(a.WaitFor([&](auto&) { return a.Counters().messagesDropped > 0; }, 30));
  auto c = a.Counters();
  highest = std::max(highest, c.queuedMessages);
  highestBytes = std::max(highestBytes, c.queuedBytes);
  EXPECT_LE(highest, 2048u);
  EXPECT_LE(highestBytes, 2u * 1024 * 1024);
  a.receiveDelayMs = 0;
  EXPECT_EQ(2u, a.Counters().players) << "the flood does not end the session";
}

}  // namespace
}  // namespace dptest
