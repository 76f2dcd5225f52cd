// Strangers who open links to a host and never say who they are: they hold
// a place for a few seconds, a few per address, and a joiner from another
// address gets in, or hears at once that it cannot.
#include <arpa/inet.h>

#include <enet/enet.h>

#include "tests/dplay/DPlayFixture.h"
#include "tests/support/Squatters.h"

namespace dptest {
namespace {

using corvatest::Squatters;

class JoinFloodTest : public DPlayTest {};

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

std::vector<std::string> Addresses(const std::string& net, int first, int count) {
  std::vector<std::string> ips;
  for (int i = first; i < first + count; ++i) ips.push_back(net + "." + std::to_string(i));
  return ips;
}

TEST_F(JoinFloodTest, AFloodFromManyAddressesNeverKeepsAJoinerOut) {
  for (int addresses : {4, 10}) {
    SCOPED_TRACE(std::to_string(addresses) + " addresses");
    TestPeer host("127.0.145.2"), joiner("127.0.145.3");
    ASSERT_EQ(S_OK, host.Host());
    Squatters flood(Addresses("127.0.145", 10, addresses), 8, "127.0.145.2", 7463, true);
    // The flood is in full swing: every address holds a link, and links have
    // been sent away and opened again as many times as there are links.
    ASSERT_TRUE(WaitUntil(
        [&] { return flood.AddressesOpen() == addresses && flood.Closed() >= addresses * 8; }));
    EXPECT_EQ(S_OK, joiner.ConnectTo("127.0.145.2"));
    EXPECT_TRUE(host.WaitForType(DPN_MSGID_CREATE_PLAYER, 2)) << "the host has the joiner";
  }
}

TEST_F(JoinFloodTest, ARefusedJoinerHearsAtOnceAndGetsInOnceLinksExpire) {
  TestPeer host("127.0.146.2"), joiner("127.0.146.3"), later("127.0.146.4");
  ASSERT_EQ(S_OK, host.Host());
  // Sixteen addresses, a silent link each: every waiting place is taken.
  Squatters flood(Addresses("127.0.146", 10, 16), 1, "127.0.146.2", 7463, false);
  ASSERT_TRUE(WaitUntil([&] { return flood.Open() == 16; }));
  EXPECT_EQ(DPNERR_HOSTREJECTEDCONNECTION, joiner.ConnectTo("127.0.146.2"))
      << "refused, not left to its time-out";
  // The silent links are closed after a few seconds; then the joiner gets in.
  ASSERT_TRUE(WaitUntil([&] { return flood.Closed() == 16; }));
  EXPECT_EQ(S_OK, later.ConnectTo("127.0.146.2"));
}

// A player all of whose waiting places are taken refuses a newcomer's link
// too. The newcomer dials again later, and the two see each other once the
// silent links expire.
TEST_F(JoinFloodTest, ANewcomerRefusedByAFloodedPlayerLinksToItLater) {
  TestPeer host("127.0.147.2"), player("127.0.147.3"), joiner("127.0.147.4");
  ASSERT_EQ(S_OK, host.Host());
  ASSERT_EQ(S_OK, player.ConnectTo("127.0.147.2"));
  Squatters flood(Addresses("127.0.147", 10, 16), 1, "127.0.147.3", 7464, false);
  ASSERT_TRUE(WaitUntil([&] { return flood.Open() == 16; }));
  ASSERT_EQ(S_OK, joiner.ConnectTo("127.0.147.2"));
  auto created = [](TestPeer& at, DPNID id) {
    return at.WaitFor(
        [id](const std::vector<Event>& events) {
          for (const Event& e : events)
            if (e.type == DPN_MSGID_CREATE_PLAYER && e.player == id) return true;
          return false;
        },
        12);
  };
  EXPECT_TRUE(created(player, joiner.id())) << "the player has the newcomer";
  ASSERT_TRUE(created(joiner, player.id())) << "the newcomer has the player";
  EXPECT_TRUE(joiner.EventsOf(DPN_MSGID_DESTROY_PLAYER).empty()) << "nobody left";
  player.ClearEvents();
  ASSERT_TRUE(SUCCEEDED(joiner.SendToAll({7, 7})));
  EXPECT_TRUE(player.WaitFor([&](const std::vector<Event>& events) {
    for (const Event& e : events)
      if (e.type == DPN_MSGID_RECEIVE && e.player == joiner.id()) return true;
    return false;
  })) << "their link carries messages";
}

// Connects from an address that never finish: ENet keeps each half-open
// link for seconds, and takes no more connects from there meanwhile.
struct HalfOpenLinks {
  HalfOpenLinks(const std::string& ip, int count, const std::string& to) {
    enet_initialize();
    ENetAddress own{}, target{};
    inet_pton(AF_INET, ip.c_str(), &own.host);
    inet_pton(AF_INET, to.c_str(), &target.host);
    target.port = 7463;
    for (int i = 0; i < count; ++i)
      if (ENetHost* h = enet_host_create(&own, 1, 3, 0, 0)) {
        hosts.push_back(h);
        enet_host_connect(h, &target, 3, 0);
        enet_host_flush(h);  // the connect goes; its answer is never read
      }
  }
  ~HalfOpenLinks() {
    for (ENetHost* h : hosts) enet_host_destroy(h);
  }
  std::vector<ENetHost*> hosts;
};

// A flood from the joiner's own address: ENet drops the joiner's connect
// unanswered, or the address's one waiting place is taken. Either way the
// joiner is refused at once, not left to its connect's time-out.
TEST_F(JoinFloodTest, AJoinerFromAFloodedAddressIsRefusedAtOnce) {
  TestPeer host("127.0.148.2");
  ASSERT_EQ(S_OK, host.Host());
  {
    HalfOpenLinks flood("127.0.148.3", 4, "127.0.148.2");
    ASSERT_EQ(4u, flood.hosts.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all four reached the host
    TestPeer joiner("127.0.148.3");
    EXPECT_EQ(DPNERR_HOSTREJECTEDCONNECTION, joiner.ConnectTo("127.0.148.2"))
        << "links that never finish connecting";
  }
  {
    Squatters flood({"127.0.148.4"}, 8, "127.0.148.2", 7463, true);
    ASSERT_TRUE(WaitUntil([&] { return flood.Stood() >= 8; }));
    TestPeer joiner("127.0.148.4");
    EXPECT_EQ(DPNERR_HOSTREJECTEDCONNECTION, joiner.ConnectTo("127.0.148.2"))
        << "links that keep opening again";
  }
}

}  // namespace
}  // namespace dptest
