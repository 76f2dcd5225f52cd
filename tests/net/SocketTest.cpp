// The reader and sender threads on a real loopback connection.
#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "net/Connection.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "tests/support/Limits.h"

// Every cancel of a thread in this test program is counted (and then done):
// the socket threads must be stopped by asking them, never cancelled.
std::atomic<int> g_cancels{0};
extern "C" int pthread_cancel(pthread_t thread) {
  ++g_cancels;
  using Cancel = int (*)(pthread_t);
  static Cancel real = reinterpret_cast<Cancel>(dlsym(RTLD_NEXT, "pthread_cancel"));
  return real ? real(thread) : ESRCH;
}

namespace {

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n;
}

// The connect's short name look-up may still be running for a moment
// beside the socket threads.
bool ThreadCountBecomes(int n) {
  for (int i = 0; i < 300 && ThreadCount() != n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ThreadCount() == n) return true;
  ADD_FAILURE() << ThreadCount() << " threads, not " << n;
  return false;
}

class SocketTest : public corvatest::NetFixture {
 protected:
  // A listener whose connections never read, with a small receive buffer.
  struct StalledServer {
    StalledServer() {
      ip = corvatest::LineServer::NextAddress();
      listener = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &kSmall, sizeof kSmall);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(6809);
      inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
      EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
      EXPECT_EQ(0, listen(listener, 1));
    }
    ~StalledServer() { close(listener); }
    // Connects the plug-in; the accepted socket, or -1.
    int Connect() {
      EXPECT_TRUE(OpenConnection(ip.c_str()));
      if (!g_pSocket) return -1;
      setsockopt(g_pSocket->Handle(), SOL_SOCKET, SO_SNDBUF, &kSmall, sizeof kSmall);
      return accept(listener, nullptr, nullptr);
    }
    static constexpr int kSmall = 2048;
    std::string ip;
    int listener = -1;
  };

  // Bytes on their way to a stalled server: still in the plug-in's send
  // buffer or unread in the server's receive buffer.
  static int InFlight(int accepted) {
    int unsent = 0, unread = 0;
    ioctl(g_pSocket->Handle(), SIOCOUTQ, &unsent);
    ioctl(accepted, FIONREAD, &unread);
    return unsent + unread;
  }
  // Waits until the sender is stuck in its write: bytes are on their way but
  // no more come for longer than the sender's pause between passes, while
  // far more was queued than the buffers hold.
  static bool WaitUntilTheWriteIsStuck(int accepted) {
    int last = -1, steady = 0;
    for (int i = 0; i < 400 && steady < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      int now = InFlight(accepted);
      steady = now > 0 && now == last ? steady + 1 : 0;
      last = now;
    }
    if (steady >= 20) return true;
    ADD_FAILURE() << "the sender's write never came to a stop (" << last << " bytes on their way)";
    return false;
  }
  // Far more than the socket buffers hold.
  static void QueueBigLines(int n) {
    std::string big(1000, 'x');
    for (int i = 0; i < n; ++i) {
      CPacket* p = new CPacket("#TM");
      p->AppendField(big.c_str());
      g_pSocket->SendPacket(p);
    }
  }
};

}  // namespace

TEST_F(SocketTest, TheStreamIsCutIntoLines) {
  ConnectAs("ABC123");
  server().Send("$ERa:b:1\r\n#TMa:b:two\r\n");  // one segment
  ASSERT_TRUE(WaitForIncoming(2, 3000));
  server().SendSplit({"#TMSERVER:ABC1", "23:split\r", "\n"}, 100);
  ASSERT_TRUE(WaitForIncoming(3, 3000));
  server().Send(std::string("#TM") + std::string(1497, 'x') + "\r\n");
  server().Send("$PIlf:only\n");
  ASSERT_TRUE(WaitForIncoming(5, 3000));

  auto texts = IncomingTexts();
  ASSERT_EQ(5u, texts.size());
  EXPECT_EQ("$ERa:b:1", texts[0]);
  EXPECT_EQ("#TMa:b:two", texts[1]);
  EXPECT_EQ("#TMSERVER:ABC123:split", texts[2]);
  EXPECT_EQ("#TM" + std::string(1020, 'x'), texts[3]) << "cut; the rest is no line of its own";
  EXPECT_EQ("$PIlf:only\n", texts[4]) << "a line ended by LF alone keeps it";
}

// A text message relayed by the server whose tail, past the line buffer,
// reads as a removal notice: the user stays on the network.
TEST_F(SocketTest, ALongLineCannotSmuggleInALineOfItsOwn) {
  ConnectAs("ABC123");
  // The tail starts right past the 1023 characters of the line buffer.
  std::string head = "#TMEVIL:ABC123:";
  std::string evil = head + std::string(1023 - head.size(), 'x') + "$!!SERVER:ABC123:bye";
  server().SendLine(evil);
  server().SendLine("#TMSERVER:ABC123:after");
  ASSERT_TRUE(RunUntil([&] { return HistoryContains("[SERVER] after") || !g_pSocket; }, 3000));
  EXPECT_TRUE(g_pSocket != nullptr);
  for (const std::string& line : History())
    EXPECT_EQ(std::string::npos, line.find("removed")) << line;
}

TEST_F(SocketTest, EveryLineTheSocketHoldsIsQueuedAtOnce) {
  ConnectAs("ABC123");
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += "#DLSERVER:" + std::to_string(i) + "\r\n";
  server().Send(burst);
  ASSERT_TRUE(WaitForIncoming(1000, 3000)) << "the reader follows only a few lines a second";
  auto texts = IncomingTexts();
  ASSERT_EQ(1000u, texts.size());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ("#DLSERVER:" + std::to_string(i), texts[size_t(i)]);
}

// After a read that brought lines the reader rests and the frames read on:
// a line that arrives then is handled by the next frame, and a burst more
// than a frame reads is handed back to the reader, whole and in order.
TEST_F(SocketTest, WhileTheReaderRestsTheNextFrameTakesTheWaitingLines) {
  ConnectAs("ABC123");
  server().SendLine("#TMSERVER:ABC123:first");
  ASSERT_TRUE(RunUntil([&] { return HistoryContains("[SERVER] first"); }, 3000));
  ASSERT_TRUE(RunUntil([] { return g_pSocket->Resting(); }, 3000));
  Idle(0.033f);  // a frame just now: the rest goes on well past the next one
  ASSERT_TRUE(g_pSocket->Resting());
  server().SendLine("#TMSERVER:ABC123:second");
  auto waiting = [] {
    int bytes = 0;
    return ioctl(g_pSocket->Handle(), FIONREAD, &bytes) == 0 && bytes > 0;
  };
  for (int i = 0; i < 3000 && !waiting(); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  ASSERT_TRUE(waiting());
  Idle(0.033f);
  EXPECT_TRUE(HistoryContains("[SERVER] second"));

  std::string burst;
  for (int i = 0; i < 300; ++i) burst += "#TMSERVER:ABC123:b" + std::to_string(i) + "\r\n";
  server().Send(burst);
  ASSERT_TRUE(RunUntil([&] { return HistoryContains("[SERVER] b299"); }, 5000));
  // The history keeps the latest lines: those of the burst it holds follow
  // each other up to the last.
  const std::string prefix = "[SERVER] b";
  int last = -1, kept = 0;
  for (const std::string& line : History()) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const int n = std::stoi(line.substr(prefix.size()));
    if (last >= 0) EXPECT_EQ(last + 1, n) << "a line lost or out of order";
    last = n;
    ++kept;
  }
  EXPECT_EQ(299, last);
  EXPECT_GE(kept, 20);
  EXPECT_TRUE(g_pSocket != nullptr);
}

// More lines than the incoming queue holds, with no frames to take them:
// the queue stays at its bound, the rest waits in the connection, and in
// the end every line arrives, in order.
TEST_F(SocketTest, AFullIncomingQueueHoldsTheServerBackAndLosesNothing) {
  ConnectAs("ABC123");
  const int total = corvatest::kQueuedLineLimit + 2000;
  std::string burst;
  for (int i = 0; i < total; ++i) burst += "#DL" + std::to_string(i) + "\r\n";
  // On a failure the connection goes first, which ends the server's send.
  struct Sending {
    std::thread thread;
    ~Sending() {
      if (!thread.joinable()) return;
      Disconnect();
      thread.join();
    }
  } sending{std::thread([&] { server().Send(burst); })};
  // Until the reader, with more lines in hand, waits for room.
  bool held = false;
  for (int waited = 0; !held && waited < 5000; waited += 5) {
    {
      platform::Lock lock(g_csIncoming);
      held = g_pSocket->Incoming().RoomAwaited();
    }
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(held) << "the reader never waited for room";
  int next = 0;
  for (int waited = 0; next < total && waited < 10000; waited += 5) {
    std::vector<std::string> taken;
    {
      platform::Lock lock(g_csIncoming);
      ASSERT_LE(g_pSocket->Incoming().Count(), corvatest::kQueuedLineLimit);
      while (CPacket* p = g_pSocket->Incoming().Pop()) {
        taken.push_back(p->text);
        delete p;
      }
    }
    for (const std::string& text : taken) ASSERT_EQ("#DL" + std::to_string(next++), text);
    if (taken.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(total, next);
  sending.thread.join();
}

TEST_F(SocketTest, LinesGoOutInOrderWithCrLf) {
  ConnectAs("ABC123");
  for (int i = 0; i < 3; ++i) {
    CPacket* p = new CPacket("#TM");
    p->AppendField(std::to_string(i).c_str());
    g_pSocket->SendPacket(p);
  }
  ASSERT_TRUE(server().WaitForLines(4, 3000));
  auto lines = server().Lines();
  EXPECT_EQ((std::vector<std::string>{"#TM0", "#TM1", "#TM2"}),
            std::vector<std::string>(lines.begin() + 1, lines.end()));
  EXPECT_EQ('\n', server().Raw(0).back());
  EXPECT_NE(std::string::npos, server().Raw(0).find("#TM0\r\n#TM1\r\n"));
  // The sender keeps the line once written, a moment after the server has it.
  for (int i = 0; i < 300 && std::string(g_pSender->LastLine().Text()) != "#TM2"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_STREQ("#TM2", g_pSender->LastLine().Text());
}

TEST_F(SocketTest, EveryWaitingLineGoesOutInOnePass) {
  ConnectAs("ABC123");
  // Entering a busy area: a type request per new pilot, then the own report.
  for (int i = 0; i < 1000; ++i) {
    CPacket* p = new CPacket("#CV");
    p->AppendField("ABC123");
    p->AppendField(("P" + std::to_string(i)).c_str());
    p->AppendField("PIR");
    g_pSocket->SendPacket(p);
  }
  g_pSocket->SendPacket(new CPacket("@S:ABC123"));
  ASSERT_TRUE(server().WaitForLines(1002, 3000)) << "one line per pass is 50 s";
  auto lines = server().Lines();
  EXPECT_EQ("#CVABC123:P0:PIR", lines[1]);
  EXPECT_EQ("#CVABC123:P999:PIR", lines[1000]);
  EXPECT_EQ("@S:ABC123", lines[1001]);
}

TEST_F(SocketTest, DisconnectWhileTheServerIsSilentStopsBothThreads) {
  // The main window's peer-to-peer objects run threads of their own.
  OpenAndChooseAircraft();
  int before = ThreadCount();
  ConnectAs("ABC123");
  EXPECT_TRUE(ThreadCountBecomes(before + 2));
  // Half a line keeps the reader inside a line as well: the whole line
  // before it is queued once the reader has read both.
  server().Send("#TMwhole\r\n#TMhalf a li");
  ASSERT_TRUE(WaitForIncoming(1, 5000));
  Disconnect();
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_TRUE(g_pSender == nullptr);
  EXPECT_TRUE(ThreadCountBecomes(before));
  EXPECT_TRUE(server().WaitForDisconnect(0, 3000));
}

// Wherever the socket threads wait (for input, for room in the incoming
// queue, after the end of the stream, in a write to a server that stopped
// reading), a disconnect stops both by asking them: no cancel, no thread
// left, the server sees the end.
TEST_F(SocketTest, TheSocketThreadsStopWhenAskedWhereverTheyWait) {
  enum Wait { kInput, kRoom, kEnd, kRest };
  struct Case {
    const char* name;
    Wait wait;
  } cases[] = {
      {"reader waits for input", kInput},
      {"reader waits for room", kRoom},
      {"reader after the end", kEnd},
      {"reader rests after a line", kRest},
  };
  OpenAndChooseAircraft();
  const int before = ThreadCount();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ConnectAs("ABC123");
    ASSERT_TRUE(ThreadCountBecomes(before + 2));
    const int client = int(i);
    if (cases[i].wait == kInput) {
      server().Send("#TMhalf a li", client);
    } else if (cases[i].wait == kRoom) {
      std::string flood;
      for (int n = 0; n < corvatest::kQueuedLineLimit + 100; ++n) flood += "#TMflood\r\n";
      server().Send(flood, client);
      ASSERT_TRUE(WaitForIncoming(corvatest::kQueuedLineLimit, 5000));
    } else if (cases[i].wait == kRest) {
      server().Send("#TMSERVER:ABC123:one\r\n", client);
      ASSERT_TRUE(WaitForIncoming(1, 5000));
      bool resting = false;
      for (int n = 0; n < 3000 && !(resting = g_pSocket->Resting()); ++n)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      ASSERT_TRUE(resting);
    } else {
      server().CloseClient(client);
      for (int n = 0; n < 300 && !g_pSocket->Lost(); ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(g_pSocket->Lost());
    }
    Disconnect();
    EXPECT_TRUE(ThreadCountBecomes(before));
    EXPECT_TRUE(server().WaitForDisconnect(int(i), 3000));
  }
  // The sender in a write that does not move.
  StalledServer stalled;
  int accepted = stalled.Connect();
  ASSERT_GE(accepted, 0);
  QueueBigLines(400);
  ASSERT_TRUE(WaitUntilTheWriteIsStuck(accepted));
  Disconnect();
  EXPECT_TRUE(ThreadCountBecomes(before));
  close(accepted);
  EXPECT_EQ(0, g_cancels.load()) << "a socket thread was cancelled";
}

TEST_F(SocketTest, LoginPasswordNeverBecomesTheShownLastLine) {
  PrepareConnect("ABC123");
  host().windows.UserType(FourCC("cvCN"), FourCC("pwd_"), "secret");
  ClickConnect();
  std::string login;
  ASSERT_TRUE(server().WaitForLine("#AP", 3000, &login));
  EXPECT_NE(std::string::npos, login.find(":secret:")) << "the server needs it";
  for (int i = 0; i < 100 && g_pSender->LastLine().Length() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string last = g_pSender->LastLine().Text();
  EXPECT_EQ(0u, last.find("#APABC123:SERVER:"));
  EXPECT_EQ(std::string::npos, last.find("secret"));
  EXPECT_NE(std::string::npos, last.find(":****:"));
}

TEST_F(SocketTest, ServerClosingLeavesNoThreadBehind) {
  OpenAndChooseAircraft();
  int before = ThreadCount();
  ConnectAs("ABC123");
  server().CloseClient(0);
  ASSERT_TRUE(RunUntil([] { return g_pSocket == nullptr; }, 3000));
  EXPECT_TRUE(ThreadCountBecomes(before));
}

// A server that accepts and then never reads: with small buffers on both
// sides the sender's write soon blocks.
TEST_F(SocketTest, AServerThatStopsReadingCannotHangTheDisconnect) {
  StalledServer stalled;
  ChoosePluginMenu();
  int accepted = stalled.Connect();
  ASSERT_GE(accepted, 0);
  QueueBigLines(400);
  // The write gives up after a while: the connection counts as lost and the
  // next frames say so and disconnect.
  EXPECT_TRUE(RunUntil([] { return g_pSocket == nullptr; }, 15000));
  EXPECT_TRUE(HistoryContains("Connection to the server was lost"));

  // And a disconnect while the write is still blocked returns as well.
  int second = stalled.Connect();
  ASSERT_GE(second, 0);
  QueueBigLines(400);
  ASSERT_TRUE(WaitUntilTheWriteIsStuck(second));
  Disconnect();
  EXPECT_TRUE(g_pSocket == nullptr);
  close(second);
  close(accepted);
}

// While the sender's write is stuck, the host thread can still take the
// outgoing lock at once, queue lines and run its frames.
TEST_F(SocketTest, AStuckWriteHoldsNoLockTheHostThreadTakes) {
  StalledServer stalled;
  ChoosePluginMenu();
  int accepted = stalled.Connect();
  ASSERT_GE(accepted, 0);
  QueueBigLines(400);
  ASSERT_TRUE(WaitUntilTheWriteIsStuck(accepted));
  ASSERT_FALSE(g_pSocket->Lost()) << "still within the write wait";
  ASSERT_TRUE(g_csOutgoing->TryEnter()) << "the sender writes while holding the queue's lock";
  g_csOutgoing->Leave();
  close(accepted);
}

// A queue that fills up means the server has not read for long: the
// connection counts as lost at once, and the queue keeps its bound.
TEST_F(SocketTest, AFullOutgoingQueueCountsAsLost) {
  StalledServer stalled;
  ChoosePluginMenu();
  int accepted = stalled.Connect();
  ASSERT_GE(accepted, 0);
  QueueBigLines(400);
  ASSERT_TRUE(WaitUntilTheWriteIsStuck(accepted));
  ASSERT_FALSE(g_pSocket->Lost());
  for (int i = 0; i <= corvatest::kQueuedLineLimit; ++i) g_pSocket->SendPacket(new CPacket("#TM"));
  EXPECT_TRUE(g_pSocket->Lost()) << "before the write wait has run out";
  {
    platform::Lock lock(g_csOutgoing);
    EXPECT_EQ(corvatest::kQueuedLineLimit, g_pSocket->Outgoing().Count());
  }
  Idle(0.03f);
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_TRUE(HistoryContains("Connection to the server was lost"));
  close(accepted);
}
