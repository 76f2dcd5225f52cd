// Soak run of the peer-to-peer substitute: a thousand players join a
// hosted session and leave it again. The host must end with one player, no
// link, and neither threads nor files nor memory left behind by the others.
#include <gtest/gtest.h>

#include "tests/dplay/DPlayFixture.h"
#include "tests/soak/Figures.h"

namespace {

using namespace soak;

class PeerSoakTest : public dptest::DPlayTest {};

// One player joins, is seen by the host, leaves, and is gone at the host.
void JoinAndLeave(dptest::TestPeer& host, int cycle) {
  // The host's own event log stays out of the figures.
  host.ClearEvents();
  {
    dptest::TestPeer guest("127.0.151.3");
    // Every one from the address and port the one before just left.
    HRESULT hr = guest.ConnectTo(host.ip(), 7463, 7464);
    ASSERT_EQ(S_OK, hr) << "cycle " << cycle << " hr " << std::hex << hr;
    ASSERT_EQ(2u, host.Counters().players) << "cycle " << cycle;
  }  // closed and released
  ASSERT_TRUE(host.WaitForType(DPN_MSGID_DESTROY_PLAYER)) << "cycle " << cycle;
  ASSERT_TRUE(host.WaitFor([&](auto&) { return host.Counters().links == 0; }, 8))
      << "cycle " << cycle;
}

}  // namespace

TEST_F(PeerSoakTest, AThousandJoinsAndLeavesLeaveNoThreadAndNoGrowth) {
  dptest::TestPeer host("127.0.151.2");
  ASSERT_EQ(S_OK, host.Host());
  int cycle = 0;
  for (; cycle < kWarmUp; ++cycle) ASSERT_NO_FATAL_FAILURE(JoinAndLeave(host, cycle));
  Figures before = Now();
  for (int end = cycle + kCycles; cycle < end; ++cycle)
    ASSERT_NO_FATAL_FAILURE(JoinAndLeave(host, cycle));
  Figures after = Now();
  Report("peer-to-peer join/leave (platform substitute)", before, after);
  EXPECT_EQ(1u, host.Counters().players);
  ExpectNoGrowth(before, after);
}
