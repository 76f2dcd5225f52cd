// One incoming line per frame, to the handler of its prefix.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/Dispatch.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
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

TEST_F(DispatchTest, OneLinePerFrameInArrivalOrder) {
  ConnectAs("ME");
  Queue("$ERserver:ME:1");
  Queue("$ERserver:ME:2");
  Queue("$ERserver:ME:3");
  Frames(1);
  EXPECT_EQ("Error: Callsign in use", LastHistoryLine());
  EXPECT_EQ(2, QueuedCount());
  Frames(1);
  EXPECT_EQ("Error: Invalid Callsign", LastHistoryLine());
  Frames(1);
  EXPECT_EQ("Error: Already Registered", LastHistoryLine());
  EXPECT_EQ(0, QueuedCount());
}

TEST_F(DispatchTest, UnknownAndIgnoredPrefixesAreDroppedSilently) {
  ConnectAs("ME");
  size_t before = History().size();
  for (const char* line : {"$erserver:ME:1", "#CDx", "#DLx:y", "#TDx", "$XXa:b", "?junk", "#",
                           "$E", ""})
    Deliver(line);
  EXPECT_EQ(before, History().size());
  EXPECT_EQ(0, QueuedCount());
  Deliver("$ERserver:ME:1");
  EXPECT_EQ("Error: Callsign in use", LastHistoryLine()) << "the known prefix still works";
}

TEST_F(DispatchTest, NothingIsHandledWhileTheMainWindowIsClosed) {
  ConnectAs("ME");
  Event(FourCC("cvMN"), FourCC("clos"), FourCC("clos"));
  Queue("$ERserver:ME:1");
  Frames(3);
  EXPECT_EQ(1, QueuedCount()) << "the line waits";
}

TEST_F(DispatchTest, FirstReportWithinFiveSecondsOfConnectedFrameTimeThenEveryFive) {
  ConnectAs("ABC123");
  Frames(149);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0, Reports());
  Frames(2);
  ASSERT_TRUE(server().WaitForLine("@", 2000));
  Frames(148);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1, Reports());
  Frames(3);
  for (int i = 0; i < 200 && Reports() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(2, Reports());
}
