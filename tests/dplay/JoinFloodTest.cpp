// Strangers who open links to a host and never say who they are: they hold
// a place for a few seconds, a few per address, and a joiner from another
// address gets in, or hears at once that it cannot.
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

TEST_F(JoinFloodTest, AFloodFromFourAddressesNeverKeepsAJoinerOut) {
  TestPeer host("127.0.145.2"), joiner("127.0.145.3");
  ASSERT_EQ(S_OK, host.Host());
  Squatters flood({"127.0.145.10", "127.0.145.11", "127.0.145.12", "127.0.145.13"}, 8,
                  "127.0.145.2", 7463, true);
  // Every link of the flood has been let in, or sent away and opened again.
  ASSERT_TRUE(WaitUntil([&] { return flood.Open() + flood.Closed() >= 32; }));
  EXPECT_EQ(S_OK, joiner.ConnectTo("127.0.145.2"));
  EXPECT_TRUE(host.WaitForType(DPN_MSGID_CREATE_PLAYER, 2)) << "the host has the joiner";
}

TEST_F(JoinFloodTest, AJoinerWhoCannotGetInHearsItAtOnceAndGetsInOnceTheLinksExpire) {
  TestPeer host("127.0.146.2"), joiner("127.0.146.3"), later("127.0.146.4");
  ASSERT_EQ(S_OK, host.Host());
  std::vector<std::string> ips;
  for (int i = 10; i < 18; ++i) ips.push_back("127.0.146." + std::to_string(i));
  // Eight addresses, two silent links each: every waiting place is taken.
  Squatters flood(ips, 2, "127.0.146.2", 7463, false);
  ASSERT_TRUE(WaitUntil([&] { return flood.Open() == 16; }));
  EXPECT_EQ(DPNERR_HOSTREJECTEDCONNECTION, joiner.ConnectTo("127.0.146.2"))
      << "refused, not left to its time-out";
  // The silent links are closed after a few seconds; then the joiner gets in.
  ASSERT_TRUE(WaitUntil([&] { return flood.Closed() == 16; }));
  EXPECT_EQ(S_OK, later.ConnectTo("127.0.146.2"));
}

}  // namespace
}  // namespace dptest
