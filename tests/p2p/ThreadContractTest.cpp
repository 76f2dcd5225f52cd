// The threads' contract with the pilot list: a peer joining on a handler
// worker while the host thread logs the network pilot of its callsign off.
// Meant for the ThreadSanitizer build too (the tsan preset), where a record
// touched without the list's lock is reported.
#include <atomic>
#include <string>
#include <thread>

#include "net/Dispatch.h"
#include "net/Packet.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "plugin/History.h"
#include "tests/p2p/FakeDPlay.h"
#include "traffic/PilotList.h"
#include "traffic/PositionUpdates.h"

namespace p2ptest {
namespace {

constexpr SPosition kStart{50.0 * 3600, 8.5 * 3600, 3000};
constexpr int kRounds = 200;

class ThreadContractTest : public P2PFixture {
 protected:
  void SetUp() override {
    P2PFixture::SetUp();
    OpenMain();
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  }
};

}  // namespace

// Either comes first, never both halves of each: the peer takes the record
// over (and the log-off leaves it), or the record goes (and the peer builds
// its own aircraft at the next idle call).
TEST_F(ThreadContractTest, AJoinRacingALogOffTakesTheRecordOrNone) {
  std::unique_ptr<CPacket> logoff{CPacket::FromLine("#DPNET001:SERVER")};
  int takenOver = 0, loggedOff = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_NE(nullptr, g_pilotList.Add(CreateNetworkPilot("NET001", kStart, 0, 0, 0)));
    // The history keeps its last lines only: each round starts after a mark.
    const std::string mark = "round " + std::to_string(round);
    ShowMessage(mark.c_str());
    std::atomic<bool> ready{false}, go{false};
    void* context = nullptr;
    const DPNID id = DPNID(100 + round);
    std::thread worker([&] {
      ready = true;
      while (!go.load()) {
      }
      context = CreatePlayer(id, u"NET001", PeerData("C172.cvx", kStart));
    });
    while (!ready.load()) {
    }
    go = true;
    // The log-off a little later each round, so that the rounds sweep over
    // the worker's way from the join to the record.
    for (volatile int wait = 0; wait < (round % 50) * 4000; wait = wait + 1) {
    }
    HandView<&handleDP>(logoff.get());
    worker.join();

    CPilot* pilot = g_pilotList.Find("NET001");
    bool saidLoggedOff = false;
    const std::vector<std::string> lines = Lines();
    for (size_t i = lines.size(); i-- > 0 && lines[i] != mark;)
      saidLoggedOff = saidLoggedOff || lines[i] == "NET001 logged off";
    if (pilot) {
      EXPECT_TRUE(pilot->IsPeer()) << "round " << round;
      EXPECT_FALSE(saidLoggedOff) << "round " << round << ": a peer's record was logged off";
      ++takenOver;
    } else {
      EXPECT_TRUE(saidLoggedOff) << "round " << round;
      ++loggedOff;
    }
    // The peer leaves; nothing of it stays for the next round.
    DPNMSG_DESTROY_PLAYER gone{sizeof gone, id, context, DPNDESTROYPLAYERREASON_NORMAL};
    Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
    g_p2pState.playerList->DLLIdleWhatsNew();
    ASSERT_EQ(0, g_p2pState.playerList->Count()) << "round " << round;
    ASSERT_EQ(nullptr, g_pilotList.Find("NET001")) << "round " << round;
  }
  EXPECT_EQ(kRounds, takenOver + loggedOff);
}

}  // namespace p2ptest
