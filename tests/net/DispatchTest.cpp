// One incoming line per frame, to the handler of its prefix.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/Wiring.h"
#include "net/Dispatch.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "platform/HostThread.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"
#include "tests/support/NetFixture.h"

namespace {

class DispatchTest : public corvatest::NetFixture {
 protected:
  void Queue(const char* line) {
    platform::Lock lock(g_csIncoming);
    g_pSocket->Incoming().Push(CPacket::FromLine(line));
  }
  int QueuedCount() {
    platform::Lock lock(g_csIncoming);
    return g_pSocket->Incoming().Count();
  }
  int Reports() {
    int n = 0;
    for (auto& line : server().Lines()) n += line.rfind("@", 0) == 0;
    return n;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Idle(1.0f / 30);
  }
};

}  // namespace

TEST_F(DispatchTest, WaitingLinesAreHandledInOneFrameInArrivalOrder) {
  ConnectAs("ME");
  Queue("$ERserver:ME:1");
  Queue("$ERserver:ME:2");
  Queue("$ERserver:ME:3");
  Frames(1);
  EXPECT_EQ(0, QueuedCount());
  auto lines = History();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{"Error: Callsign in use", "Error: Invalid Callsign",
                                      "Error: Already Registered"}),
            std::vector<std::string>(lines.end() - 3, lines.end()));
}

// A burst far beyond what one frame's budget allows (each new pilot builds
// an aircraft): a frame takes only a part, the next frames the rest, and the
// pilots are listed in the order of their reports.
TEST_F(DispatchTest, ABurstIsSpreadOverFramesByTheBudgetInOrder) {
  ConnectAs("ME");
  g_pluginState.trafficDistanceLimit = 100;
  const int n = 5000;
  for (int i = 0; i < n; ++i)
    Queue(("@N:P" + std::to_string(i) + ":1200:1:50.03330:8.57060:3500:120:1024:0").c_str());
  Frames(1);
  int first = n - QueuedCount();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, n) << "five thousand aircraft built in one frame";
  int frames = 1;
  for (; QueuedCount() > 0 && frames < 10000; ++frames) Frames(1);
  ASSERT_EQ(n, g_pilotList.Count());
  for (int i = 0; i < n; ++i)
    ASSERT_STREQ(("P" + std::to_string(i)).c_str(), g_pilotList.At(i)->callsign) << i;
}

TEST_F(DispatchTest, UnknownAndIgnoredPrefixesAreDroppedSilently) {
  ConnectAs("ME");
  size_t before = History().size();
  for (const char* line :
       {"$erserver:ME:1", "#CDx", "#DLx:y", "#TDx", "$XXa:b", "?junk", "#", "$E", ""})
    Deliver(line);
  EXPECT_EQ(before, History().size());
  EXPECT_EQ(0, QueuedCount());
  Deliver("$ERserver:ME:1");
  EXPECT_EQ("Error: Callsign in use", LastHistoryLine()) << "the known prefix still works";
}

namespace {
int s_tmLines = 0;
void CountTM(CPacket*) { ++s_tmLines; }
}  // namespace

// A route table with a prefix the protocol does not have is a fault of the
// wiring: start says so in a notice and refuses the whole table, so no line
// at all is routed, rather than one kind of line being lost without a word.
TEST_F(DispatchTest, AFaultyRouteTableIsRefusedWholeAtStart) {
  ConnectAs("ME");
  struct Case {
    const char* what;
    std::vector<Route> routes;
    const char* named;
  } cases[] = {
      {"mistyped", {{"#TM", &CountTM}, {"#TN", &CountTM}}, "a route to \"#TN\""},
      {"wrong case", {{"#TM", &CountTM}, {"#tm", &CountTM}}, "a route to \"#tm\""},
      {"not a line", {{"$XX", nullptr}, {"#TM", &CountTM}}, "a route to \"$XX\""},
      {"no prefix", {{"#TM", &CountTM}, {nullptr, &CountTM}}, "a route to \"\""},
      {"routed twice", {{"#TM", &CountTM}, {"#TM", nullptr}}, "two routes to \"#TM\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_tmLines = 0;
    host().output.Clear();
    EXPECT_FALSE(WireSubsystems(c.routes.data(), c.routes.size()));
    auto notices = Outputs(flyhost::OutputEvent::Kind::Notice);
    ASSERT_EQ(1u, notices.size());
    EXPECT_NE(std::string::npos, notices[0].find("route table refused")) << notices[0];
    EXPECT_NE(std::string::npos, notices[0].find(c.named)) << notices[0];

    size_t before = History().size();
    Deliver("#TMSERVER:ME:hello");
    Deliver("$ERserver:ME:1");
    EXPECT_EQ(0, s_tmLines) << "a route of the refused table";
    EXPECT_EQ(before, History().size()) << "a route of the table before";
  }
  ASSERT_TRUE(WireSubsystems());
  Deliver("$ERserver:ME:1");
  EXPECT_EQ("Error: Callsign in use", LastHistoryLine());
}

TEST_F(DispatchTest, NothingIsHandledWhileTheMainWindowIsClosed) {
  ConnectAs("ME");
  Event(FourCC("cvMN"), FourCC("clos"), FourCC("clos"));
  Queue("$ERserver:ME:1");
  Frames(3);
  EXPECT_EQ(1, QueuedCount()) << "the line waits";
}

// The server relays the pilots around only once it has a report: the first
// goes out in the first connected frame, right after the login.
TEST_F(DispatchTest, FirstReportRightAfterTheLoginThenEveryFiveSeconds) {
  ConnectAs("ABC123");
  Frames(1);
  ASSERT_TRUE(server().WaitForLine("@", 2000));
  const auto lines = server().Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(0u, lines[0].rfind("#APABC123:", 0)) << lines[0];
  EXPECT_EQ(":ABC123:", lines[1].substr(2, 8)) << lines[1];
  Frames(149);
  // A ping's answer is queued behind anything the frames queued.
  Deliver("$PIMARK:ABC123:1");
  ASSERT_TRUE(server().WaitForLine("$POABC123:MARK:1", 5000));
  EXPECT_EQ(1, Reports());
  Frames(2);
  for (int i = 0; i < 200 && Reports() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(2, Reports());
}

// Lines are handled on the host thread only: a debug build stops when a line
// is handed to its handler from another thread.
TEST(DispatchThreadTest, DispatchOffTheHostThreadStopsADebugBuild) {
#ifndef CORVA_DEBUG_CHECKS
  GTEST_SKIP() << "the host-thread check is compiled into debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        platform::MarkHostThread();
        CPacket* packet = CPacket::FromLine("$PIPEER:AAA111:1");
        std::thread other([packet] { DispatchPacket(packet); });
        other.join();
      },
      "AssertHostThread: host-thread-only code ran on another thread");
#endif
}
