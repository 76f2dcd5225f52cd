// The scripted line server itself, driven by a bare socket client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/LineServer.h"

using corvatest::LineServer;

namespace {

// A blocking client with a receive timeout, so a missing byte fails the test
// instead of hanging it.
class RawClient {
 public:
  // A failed connection is not reported here; the test has to ask connected().
  RawClient(const std::string& ip, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval tv{5, 0};
    // When the five seconds run out, recv fails with EAGAIN or EWOULDBLOCK, which ReadOnce turns
    // into "<timeout>".
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() {
    // Abort closes the socket itself and leaves -1, so it is not closed a second time here.
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }

  bool Write(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed could end the whole test
    // process with SIGPIPE. A send that takes only part of the bytes counts as a failure.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // One recv: what arrived, "" at end of stream, "<timeout>" or "<error>".
  std::string ReadOnce() {
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? "<timeout>" : "<error>";
    return std::string(buf, static_cast<size_t>(n));
  }
  // Reads until `count` bytes have come (or the stream ends or times out).
  std::string ReadBytes(size_t count) {
    std::string out;
    while (out.size() < count) {
      std::string got = ReadOnce();
      // The two failure texts are known by their "<", so data sent to this client must not start
      // with one.
      if (got.empty() || got[0] == '<') break;
      out += got;
    }
    // May hold more than `count` bytes, since the last recv takes whatever is there. A comparison
    // with the exact text then shows the surplus.
    return out;
  }
  // Ends the connection with a reset instead of an orderly close.
  void Abort() {
    // Lingering switched on with a time of zero makes close drop the connection with a reset.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class LineServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()) << server.Error(); }

  // Waiting for the server to count each client before the next one connects fixes their numbers:
  // the first is 0, the second 1. `expectedClients` includes clients that have gone, so a second
  // one is awaited with 2 even after the first has disconnected.
  std::unique_ptr<RawClient> Connect(int expectedClients) {
    auto c = std::make_unique<RawClient>(server.Ip(), server.Port());
    EXPECT_TRUE(c->connected());
    EXPECT_TRUE(server.WaitForClients(expectedClients, 5000));
    return c;
  }

  // Each test gets a server of its own on a fresh loopback address.
  LineServer server{LineServer::NextAddress()};
};

// Both CRLF and a bare LF end a line here. The first write holds one of each, giving two lines,
// and "CC part" stays back until its end arrives.
TEST_F(LineServerTest, SplitsOneWriteIntoLinesAndKeepsThePartialOne) {
  auto c = Connect(1);
  const std::string bytes = "#AA one\r\nBB two\nCC part";
  ASSERT_TRUE(c->Write(bytes));
  ASSERT_TRUE(server.WaitForLines(2, 5000));
  EXPECT_EQ(server.Lines(), (std::vector<std::string>{"#AA one", "BB two"}));

  // The unfinished line waits for its end, even when that comes alone.
  ASSERT_TRUE(c->Write("\r\n"));
  ASSERT_TRUE(server.WaitForLines(3, 5000));
  EXPECT_EQ(server.Lines(0), (std::vector<std::string>{"#AA one", "BB two", "CC part"}));
  EXPECT_TRUE(server.Lines(1).empty());
  // Raw keeps the bytes as they came, line ends included, while Lines leaves the ends out.
  EXPECT_EQ(server.Raw(0), bytes + "\r\n");

  auto records = server.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].raw, "#AA one\r\n");
  EXPECT_EQ(records[1].raw, "BB two\n");
  // One record, though its text and its end came in two writes.
  EXPECT_EQ(records[2].raw, "CC part\r\n");
  EXPECT_EQ(records[2].client, 0);
  EXPECT_LE(records[1].at, records[2].at);
}

// The index counts the received lines from 0. Starting at 1 passes over "@N:AB1:1" and finds
// "@N:AB1:2" at index 2; starting at 2 leaves "#TM:x" behind, so that wait has to fail.
TEST_F(LineServerTest, WaitForLineMatchesPrefixFromAnIndex) {
  auto c = Connect(1);
  ASSERT_TRUE(c->Write("@N:AB1:1\r\n#TM:x\r\n@N:AB1:2\r\n"));
  std::string line;
  ASSERT_TRUE(server.WaitForLine("#TM", 5000, &line));
  EXPECT_EQ(line, "#TM:x");
  ASSERT_TRUE(server.WaitForLine("@N:", 5000, &line, 1));
  EXPECT_EQ(line, "@N:AB1:2");
  EXPECT_FALSE(server.WaitForLine("#TM", 50, &line, 2));
  EXPECT_EQ(line, "@N:AB1:2");  // left alone when nothing matched
}

TEST_F(LineServerTest, SendSplitArrivesAsSeparateReads) {
  auto c = Connect(1);
  const std::vector<std::string> pieces = {"@N:AB", "C123:45.", "5\r\n"};
  // Sending runs on another thread so that the client reads during the 150 ms pauses. Sent first
  // and read afterwards, the pieces could come out of a single recv.
  auto sent = std::async(std::launch::async, [&] { return server.SendSplit(pieces, 150); });
  std::vector<std::string> reads;
  // The pieces have 5, 8 and 3 bytes, 16 in all. The limit of five reads ends the loop even if
  // they arrive in smaller bits.
  for (size_t total = 0; total < 16 && reads.size() < 5;) {
    reads.push_back(c->ReadOnce());
    if (reads.back().empty() || reads.back()[0] == '<') break;
    total += reads.back().size();
  }
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(reads, pieces);

  ASSERT_TRUE(server.SendLine("#TMserver"));
  EXPECT_EQ(c->ReadBytes(11), "#TMserver\r\n");
}

// A relayed line goes out with CRLF whatever end it came with: the 7 bytes of "@N:A:1\n" arrive as
// 8.
TEST_F(LineServerTest, RelayForwardsToEveryOtherClient) {
  server.SetRelay(true);
  auto a = Connect(1);
  auto b = Connect(2);
  auto watcher = Connect(3);
  ASSERT_TRUE(a->Write("@N:A:1\n"));
  EXPECT_EQ(b->ReadBytes(8), "@N:A:1\r\n");
  EXPECT_EQ(watcher->ReadBytes(8), "@N:A:1\r\n");
  // Had a been sent its own line, that would arrive before b's.
  ASSERT_TRUE(b->Write("@N:B:2\r\n"));
  EXPECT_EQ(a->ReadBytes(8), "@N:B:2\r\n");
  EXPECT_EQ(watcher->ReadBytes(8), "@N:B:2\r\n");
  ASSERT_TRUE(server.WaitForLines(2, 5000));
  EXPECT_EQ(server.Lines(1), std::vector<std::string>{"@N:B:2"});
}

// The line handler's replies go out before the line shows up in WaitForLine. So a test that has
// seen a line can send its own and know that it comes after them. An empty list, as for "#DA",
// sends nothing.
TEST_F(LineServerTest, GreetsAndRepliesBeforeTheLineIsSeen) {
  server.OnConnect(
      [](int client) { return std::vector<std::string>{"HELLO " + std::to_string(client)}; });
  server.OnLine([](int client, const std::string& line) {
    if (line.rfind("#AA", 0) == 0) return std::vector<std::string>{"OK " + line, "MORE"};
    return std::vector<std::string>{};
  });
  auto c = Connect(1);
  ASSERT_TRUE(c->Write("#DA ignored\r\n#AA me\r\n"));
  ASSERT_TRUE(server.WaitForLine("#AA", 5000));
  // Sent after the line was seen, so it must come after the replies.
  ASSERT_TRUE(server.SendLine("LAST", 0));
  const std::string expected = "HELLO 0\r\nOK #AA me\r\nMORE\r\nLAST\r\n";
  EXPECT_EQ(c->ReadBytes(expected.size()), expected);
}

// The server counts the client as gone at once, and sending to it fails. WaitForDisconnect is a
// separate step: it waits until the client has closed its side too.
TEST_F(LineServerTest, CloseClientGivesThatClientEndOfStream) {
  auto a = Connect(1);
  auto b = Connect(2);
  server.CloseClient(0);
  EXPECT_EQ(a->ReadOnce(), "");
  EXPECT_FALSE(server.IsConnected(0));
  EXPECT_FALSE(server.SendLine("gone", 0));

  // What the closed client still sends is dropped; its closing is noticed.
  a->Write("late\r\n");
  a.reset();
  ASSERT_TRUE(server.WaitForDisconnect(0, 5000));

  ASSERT_TRUE(b->Write("still\r\n"));
  ASSERT_TRUE(server.WaitForLine("still", 5000));
  EXPECT_EQ(server.Lines(), std::vector<std::string>{"still"});
  EXPECT_TRUE(server.IsConnected(1));
  ASSERT_TRUE(server.SendLine("x", 1));
  EXPECT_EQ(b->ReadBytes(3), "x\r\n");
}

// The reset comes in the middle of a line. The unfinished text must not turn into a line, and the
// server has to go on taking clients.
TEST_F(LineServerTest, SurvivesAClientThatResets) {
  auto a = Connect(1);
  ASSERT_TRUE(a->Write("half a li"));
  a->Abort();
  ASSERT_TRUE(server.WaitForDisconnect(0, 5000));
  EXPECT_FALSE(server.Send("anyone?\r\n", 0));
  EXPECT_TRUE(server.Lines().empty());

  auto b = Connect(2);
  ASSERT_TRUE(b->Write("fine\n"));
  EXPECT_TRUE(server.WaitForLine("fine", 5000));
}

TEST_F(LineServerTest, StopDoesNotWaitForIdleClients) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 1; i <= 3; ++i) idle.push_back(Connect(i));
  // One of the clients leaves a line without an end, so Stop also meets a partly filled buffer.
  idle[1]->Write("unfinished");
  // A hang here is the fault; the limit is far beyond any normal stop.
  auto stopped = std::async(std::launch::async, [&] { server.Stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (auto& c : idle) {
    std::string got = c->ReadOnce();
    // The client may see an orderly end or a reset, but "<timeout>" would mean that its connection
    // was left open.
    EXPECT_TRUE(got.empty() || got == "<error>") << got;
  }
  EXPECT_FALSE(server.IsConnected(0));
  server.Stop();  // again: harmless
}

TEST(LineServerAddress, DistinctLoopbackAddressesAndAClearBindFailure) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string ip = LineServer::NextAddress();
    in_addr addr{};
    ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &addr), 1) << ip;
    EXPECT_EQ(ntohl(addr.s_addr) >> 24, 127u) << ip;
    EXPECT_NE(ip, "127.0.0.1");
    EXPECT_TRUE(seen.insert(ip).second) << ip;
    EXPECT_LE(ip.size() + 5, 19u) << ip << ": too long for the connect window with \":6809\"";
  }

  LineServer first(LineServer::NextAddress());
  ASSERT_TRUE(first.Start()) << first.Error();
  LineServer second(first.Ip(), first.Port());
  EXPECT_FALSE(second.Start());
  EXPECT_NE(second.Error().find(first.Endpoint()), std::string::npos) << second.Error();

  LineServer bad("not-an-address");
  EXPECT_FALSE(bad.Start());
  EXPECT_NE(bad.Error().find("not-an-address"), std::string::npos) << bad.Error();
}

}  // namespace
