// The reader and sender threads on a real loopback connection.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/Connection.h"
#include "net/Socket.h"
#include "tests/support/NetFixture.h"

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

class SocketTest : public corvatest::NetFixture {};

}  // namespace

TEST_F(SocketTest, TheStreamIsCutIntoLines) {
  ConnectAs("ABC123");
  server().Send("$ERa:b:1\r\n#TMa:b:two\r\n");  // one segment
  ASSERT_TRUE(WaitForIncoming(2, 3000));
  server().SendSplit({"#TMSERVER:ABC1", "23:split\r", "\n"}, 100);
  ASSERT_TRUE(WaitForIncoming(3, 3000));
  server().Send(std::string("#TM") + std::string(1497, 'x') + "\r\n");
  ASSERT_TRUE(WaitForIncoming(5, 3000));
  server().Send("$PIlf:only\n");
  ASSERT_TRUE(WaitForIncoming(6, 3000));

  auto texts = IncomingTexts();
  ASSERT_EQ(6u, texts.size());
  EXPECT_EQ("$ERa:b:1", texts[0]);
  EXPECT_EQ("#TMa:b:two", texts[1]);
  EXPECT_EQ("#TMSERVER:ABC123:split", texts[2]);
  EXPECT_EQ(1023u, texts[3].size());
  EXPECT_EQ(477u, texts[4].size()) << "the rest of the 1500 characters, without CR LF";
  EXPECT_EQ("$PIlf:only\n", texts[5]) << "a line ended by LF alone keeps it";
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
  EXPECT_STREQ("#TM2", g_pSender->LastLine().Text());
}

TEST_F(SocketTest, DisconnectWhileTheServerIsSilentStopsBothThreads) {
  int before = ThreadCount();
  ConnectAs("ABC123");
  EXPECT_EQ(before + 2, ThreadCount());
  // Half a line keeps the reader inside a line as well.
  server().Send("#TMhalf a li");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Disconnect();
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_TRUE(g_pSender == nullptr);
  EXPECT_EQ(before, ThreadCount());
  EXPECT_TRUE(server().WaitForDisconnect(0, 3000));
}

TEST_F(SocketTest, LoginPasswordNeverBecomesTheShownLastLine) {
  PrepareConnect("ABC123");
  host().windows.UserType(FourCC("cvCN"), FourCC("pwd_"), "secret");
  Event(FourCC("cvCN"), FourCC("okBn"), FourCC("actn"));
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
  int before = ThreadCount();
  ConnectAs("ABC123");
  server().CloseClient(0);
  ASSERT_TRUE(RunUntil([] { return g_pSocket == nullptr; }, 3000));
  EXPECT_EQ(before, ThreadCount());
}

// A server that accepts and then never reads: with small buffers on both
// sides the sender's write soon blocks.
TEST_F(SocketTest, AServerThatStopsReadingCanNeitherHangTheDisconnectNorStayConnected) {
  std::string ip = corvatest::LineServer::NextAddress();
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int small = 2048, one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(6809);
  inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, listen(listener, 1));

  ChoosePluginMenu();
  auto connect = [&] {
    EXPECT_TRUE(OpenConnection(ip.c_str()));
    if (!g_pSocket) return -1;
    setsockopt(g_pSocket->Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return accept(listener, nullptr, nullptr);
  };
  int accepted = connect();
  ASSERT_GE(accepted, 0);
  std::string big(1000, 'x');
  for (int i = 0; i < 400; ++i) {
    CPacket* p = new CPacket("#TM");
    p->AppendField(big.c_str());
    g_pSocket->SendPacket(p);
  }
  // The write gives up after a while: the connection counts as lost and the
  // next frames say so and disconnect.
  EXPECT_TRUE(RunUntil([] { return g_pSocket == nullptr; }, 15000));
  EXPECT_TRUE(HistoryContains("Connection to the server was lost"));

  // And a disconnect while the write is still blocked returns as well.
  int second = connect();
  ASSERT_GE(second, 0);
  for (int i = 0; i < 400; ++i) {
    CPacket* p = new CPacket("#TM");
    p->AppendField(big.c_str());
    g_pSocket->SendPacket(p);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Disconnect();
  EXPECT_TRUE(g_pSocket == nullptr);
  close(second);
  close(accepted);
  close(listener);
}
