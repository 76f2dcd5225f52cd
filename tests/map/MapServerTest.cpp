// The live map's server on a real loopback port: only the token and the own
// Host header open it, only the page's folder is served, snapshots and
// actions pass between it and the host thread without either waiting.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map/MapServer.h"
#include "tests/support/Limits.h"
#include "tests/support/Listen.h"
#include "tests/support/RawConnection.h"
#include "tests/support/TempDir.h"

namespace {

using livemap::Action;
using livemap::CMapServer;

using Clock = std::chrono::steady_clock;
using corvatest::RawConnection;

class MapServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = temp_.path() + "/map";
    mkdir(page_.c_str(), 0755);
    std::ofstream(page_ + "/index.html") << "<p>the page</p>";
    std::ofstream(temp_.path() + "/secret.txt") << "not for the page";
    symlink((temp_.path() + "/secret.txt").c_str(), (page_ + "/link.txt").c_str());
    mkfifo((page_ + "/fifo.txt").c_str(), 0644);
    server_ = std::make_unique<CMapServer>(page_);
    port_ = corvatest::FreeLoopbackPort();
    ASSERT_NE(0, port_) << "no free port";
    std::string why;
    ASSERT_TRUE(server_->Start(port_, &why)) << why;
  }

  std::unique_ptr<httplib::Client> Client() {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(5, 0);
    return client;
  }
  std::string Path(const std::string& rest) const { return "/" + server_->Token() + "/" + rest; }
  std::string OwnHost() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  // How long a page's read of the state takes, or a failure.
  ::testing::AssertionResult PageAnswered(std::chrono::milliseconds within) {
    auto c = Client();
    c->set_connection_timeout(std::chrono::duration_cast<std::chrono::seconds>(within).count(), 0);
    c->set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(within).count(), 0);
    auto start = Clock::now();
    int status = Status(c->Get(Path("state").c_str()));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (status == 200 && took < within) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the page's state: " << status << " after " << took.count() << " ms";
  }
  int Status(const httplib::Result& r) const { return r ? r->status : -1; }
  httplib::Headers WithToken() const { return {{"X-CorvaLink-Token", server_->Token()}}; }

  // The snapshot is handed over as const and shared, so the test thread and the server's threads
  // can hold it together without copying or changing it.
  static std::shared_ptr<const MapSnapshot> Snapshot(const char* callsign) {
    auto s = std::make_shared<MapSnapshot>();
    MapAircraft& a = s->pilots.emplace_back();
    std::snprintf(a.callsign, sizeof a.callsign, "%s", callsign);
    s->connection = "connected";
    return s;
  }

  // Members are destroyed in reverse order, so the server goes before the temporary folder it
  // serves from.
  corvatest::TempDir temp_;
  std::string page_;
  std::unique_ptr<CMapServer> server_;
  int port_ = 0;
};

TEST_F(MapServerTest, OnlyTheAddressTokenAndTheOwnHostOpenThePage) {
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(port_) + "/" + server_->Token() + "/",
            server_->Address());
  auto c = Client();
  EXPECT_EQ(200, Status(c->Get(Path(""))));
  EXPECT_EQ("<p>the page</p>", c->Get(Path("index.html"))->body);
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  std::string wrong = server_->Token();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  struct Case {
    std::string path, host;
  } refused[] = {
      {"/", own},
      {"/index.html", own},
      {"/" + wrong + "/index.html", own},
      {"/" + server_->Token() + "index.html", own},  // no slash after the token
      {"/" + server_->Token().substr(0, 63) + "/index.html", own},
      {Path("index.html"), "localhost:" + std::to_string(port_)},
      {Path("index.html"), "rebound.example:" + std::to_string(port_)},
      {Path("state"), "127.0.0.1"},
  };
  for (const Case& r : refused) {
    auto answer = c->Get(r.path.c_str(), {{"Host", r.host}});
    EXPECT_EQ(403, Status(answer)) << r.path << " Host: " << r.host;
  }
}

TEST_F(MapServerTest, EveryAnswerCarriesAStrictContentSecurityPolicy) {
  auto c = Client();
  // "/" has no token and is refused, so the headers are checked on an error answer as well as on
  // the page and the state.
  for (const std::string& path : {Path(""), Path("state"), std::string("/")}) {
    auto r = c->Get(path.c_str());
    ASSERT_TRUE(r) << path;
    const std::string csp = r->get_header_value("Content-Security-Policy");
    EXPECT_NE(std::string::npos, csp.find("default-src 'none'")) << path;
    EXPECT_NE(std::string::npos, csp.find("script-src 'self'")) << path;
    EXPECT_EQ(std::string::npos, csp.find("unsafe")) << path;
    EXPECT_EQ("nosniff", r->get_header_value("X-Content-Type-Options"));
  }
}

TEST_F(MapServerTest, OnlyRegularFilesInThePageFolderAreServed) {
  auto c = Client();
  for (const char* rest : {"../secret.txt", "%2e%2e/secret.txt", "..%2fsecret.txt", "link.txt",
                           "fifo.txt", "missing.js", ".", "map/index.html"}) {
    auto r = c->Get(Path(rest).c_str());
    EXPECT_EQ(404, Status(r)) << rest;
    if (r) EXPECT_EQ(std::string::npos, r->body.find("not for the page")) << rest;
  }
}

TEST_F(MapServerTest, ActionsOnlyByPostWithTheTokenHeaderAndOneLineEach) {
  auto c = Client();
  EXPECT_EQ(403, Status(c->Post(Path("send").c_str(), "hello", "text/plain")));
  EXPECT_EQ(403, Status(c->Post(Path("send").c_str(), {{"X-CorvaLink-Token", "0"}}, "hello",
                                "text/plain")));
  EXPECT_EQ(404, Status(c->Get(Path("send").c_str())));  // not an action: no such file
  EXPECT_EQ(400, Status(c->Post(Path("send").c_str(), WithToken(), "", "text/plain")));
  EXPECT_EQ(202,
            Status(c->Post(Path("send").c_str(), WithToken(), "hello\r\n.msg X hi", "text/plain")));
  EXPECT_EQ(202, Status(c->Post(Path("tune").c_str(), WithToken(), "EDDF_TWR", "text/plain")));
  EXPECT_EQ(202, Status(c->Post(Path("plan").c_str(), WithToken(), "", "text/plain")));
  EXPECT_EQ(404, Status(c->Post(Path("other").c_str(), WithToken(), "x", "text/plain")));

  std::vector<Action> taken;
  ASSERT_TRUE(server_->TakeActions(taken));
  ASSERT_EQ(3u, taken.size());
  EXPECT_TRUE(taken[0].kind == Action::Kind::Send && taken[0].text == "hello");
  EXPECT_TRUE(taken[1].kind == Action::Kind::Tune && taken[1].text == "EDDF_TWR");
  EXPECT_TRUE(taken[2].kind == Action::Kind::FilePlan);
  taken.clear();
  EXPECT_FALSE(server_->TakeActions(taken)) << "each action is taken once";

  // A page that floods gets refused once the queue is full; nothing is lost
  // of what was taken in.
  for (size_t i = 0; i < corvatest::kMapActions; ++i)
    ASSERT_EQ(202, Status(c->Post(Path("send").c_str(), WithToken(), "x", "text/plain")));
  EXPECT_EQ(503, Status(c->Post(Path("send").c_str(), WithToken(), "x", "text/plain")));
  ASSERT_TRUE(server_->TakeActions(taken));
  EXPECT_EQ(corvatest::kMapActions, taken.size());
}

TEST_F(MapServerTest, TheStateAndTheEventsCarryEachPublishedSnapshot) {
  auto c = Client();
  server_->Publish(Snapshot("FIRST1"));
  auto state = c->Get(Path("state").c_str());
  ASSERT_EQ(200, Status(state));
  EXPECT_NE(std::string::npos, state->body.find("\"FIRST1\"")) << state->body;
  EXPECT_EQ("application/json", state->get_header_value("Content-Type"));

  std::atomic<int> events{0};
  std::string received;
  std::thread reader([&] {
    auto stream = Client();
    stream->Get(Path("events").c_str(), [&](const char* data, size_t n) {
      received.append(data, n);
      for (size_t at = 0; (at = received.find("\n\n")) != std::string::npos;) {
        if (received.compare(0, 6, "data: ") == 0) ++events;
        if (received.find("\"SECOND\"") < at) return false;  // enough
        received.erase(0, at + 2);
      }
      return true;
    });
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (events == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(1, events.load()) << "the stream starts with the latest snapshot";
  server_->Publish(Snapshot("SECOND"));
  reader.join();
  EXPECT_EQ(2, events.load());
}

TEST_F(MapServerTest, StopEndsOpenStreamsPromptlyAndThePortIsFreeAgain) {
  server_->Publish(Snapshot("ONLY11"));
  std::atomic<bool> open{false}, ended{false};
  std::thread reader([&] {
    auto stream = Client();
    stream->Get(Path("events").c_str(), [&](const char*, size_t) {
      open = true;  // the stream starts with the snapshot
      return true;
    });
    ended = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!open && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(open.load()) << "no stream opened";
  EXPECT_FALSE(ended.load());
  auto start = std::chrono::steady_clock::now();
  server_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  reader.join();
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(-1, Status(Client()->Get(Path("state").c_str()))) << "nobody listens any more";

  // A start again binds the same port, with a new token.
  const std::string old = server_->Token();
  std::string why;
  ASSERT_TRUE(server_->Start(port_, &why)) << why;
  EXPECT_NE(old, server_->Token());
}

TEST_F(MapServerTest, StreamsPastTheLimitAreRefusedAndTheRestAnswer) {
  server_->Publish(Snapshot("ONLY11"));
  std::atomic<int> open{0};
  std::vector<std::thread> pages;
  for (int i = 0; i < corvatest::kMapStreams; ++i)
    pages.emplace_back([&] {
      auto stream = Client();
      bool counted = false;
      stream->Get(Path("events").c_str(), [&](const char*, size_t) {
        if (!counted) ++open;
        counted = true;
        return true;
      });
    });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (open < corvatest::kMapStreams && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(corvatest::kMapStreams, open.load());
  auto c = Client();
  EXPECT_EQ(503, Status(c->Get(Path("events").c_str())));
  EXPECT_EQ(200, Status(c->Get(Path("state").c_str()))) << "a thread is left for the page";
  server_->Stop();
  for (std::thread& t : pages) t.join();
}

TEST_F(MapServerTest, APortInUseIsRefusedWithItsReason) {
  CMapServer second(page_);
  std::string why;
  EXPECT_FALSE(second.Start(port_, &why));
  // The reason names the port, so the user can tell which one is taken.
  EXPECT_NE(std::string::npos, why.find(std::to_string(port_))) << why;
  EXPECT_FALSE(second.Running());
  EXPECT_EQ(200, Status(Client()->Get(Path("").c_str()))) << "the first server goes on";
}

// The hostile clients below each leave the page its answers; none of them
// needs more than the token's address to try.

// Sixteen requests dripping a header line now and then, never the blank
// line: the page is still answered at once and Stop still returns at once.
TEST_F(MapServerTest, DrippedRequestsHoldNeitherThePageNorStop) {
  std::vector<std::unique_ptr<RawConnection>> drips;
  for (int i = 0; i < 16; ++i) {
    drips.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(drips.back()->Send("GET " + Path("") + " HTTP/1.1\r\n" + OwnHost()));
  }
  std::atomic<bool> dripping{true};
  std::thread dripper([&] {
    const auto until = Clock::now() + std::chrono::seconds(12);
    for (int n = 0; dripping && Clock::now() < until; ++n) {
      for (auto& d : drips) d->Send("X-" + std::to_string(n) + ": y\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(PageAnswered(std::chrono::seconds(1)));
  const auto start = Clock::now();
  server_->Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_LT(took.count(), 1000) << "Stop waited for the drips";
  dripping = false;
  dripper.join();
}

// A head that never ends is answered once it passes a bound (without the
// token at its request line, before any header is read) and is read no
// further.
TEST_F(MapServerTest, AHeadFloodIsAnsweredAtItsBoundAndReadNoFurther) {
  std::string wrong = server_->Token();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  std::string shortLines, longLines;
  for (int i = 0; shortLines.size() < 8192; ++i) shortLines += "X-" + std::to_string(i) + ": y\r\n";
  longLines = "X-Long: " + std::string(corvatest::kMapHeadLimit / 4, 'y') + "\r\n";
  struct Case {
    const char* what;
    std::string line;
    const std::string& lines;
    const char* status;
  } cases[] = {
      {"many header lines", "GET " + Path("") + " HTTP/1.1\r\n", shortLines, "431"},
      {"long header lines", "GET " + Path("") + " HTTP/1.1\r\n", longLines, "431"},
      {"no token", "GET /" + wrong + "/ HTTP/1.1\r\n", shortLines, "403"},
  };
  constexpr size_t kFlood = 16 * 1024 * 1024;
  for (const Case& c : cases) {
    RawConnection flood(port_);
    ASSERT_TRUE(flood.Send(c.line + OwnHost()));
    std::string answer;
    bool closed = false;
    std::thread reader([&] { answer = flood.Read(std::chrono::seconds(3), &closed); });
    size_t sent = 0;
    while (sent < kFlood && flood.Send(c.lines)) sent += c.lines.size();
    reader.join();
    EXPECT_EQ(0u, answer.find(std::string("HTTP/1.1 ") + c.status + " "))
        << c.what << ": " << answer.substr(0, 60);
    EXPECT_TRUE(closed) << c.what;
    EXPECT_LT(sent, kFlood) << c.what << ": the server read on";
  }
  EXPECT_TRUE(PageAnswered(std::chrono::seconds(1)));
}

// The places go to requests that show the token: a connection that has not
// (idle, or refused) gives way to a newcomer, the oldest first, so a flood
// without the token cannot keep the page out; once every place holds a
// request with the token, a newcomer is refused at once.
TEST_F(MapServerTest, PlacesNeedTheTokenAndPastTheBoundAreRefusedAtOnce) {
  const int limit = corvatest::kMapConnectionLimit;
  auto count = [](std::vector<std::unique_ptr<RawConnection>>& conns, int& refused, int& held) {
    refused = held = 0;
    for (auto& c : conns) {
      bool closed = false;
      std::string got = c->Read(std::chrono::milliseconds(5), &closed);
      if (closed && got.find("HTTP/1.1 503 ") == 0) ++refused;
      if (!closed && got.empty()) ++held;
    }
  };
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < limit + 8; ++i) idle.push_back(std::make_unique<RawConnection>(port_));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int refused = 0, held = 0;
  count(idle, refused, held);
  EXPECT_EQ(8, refused);
  EXPECT_EQ(limit, held);
  EXPECT_TRUE(PageAnswered(std::chrono::seconds(1))) << "idle connections kept the page out";

  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < limit; ++i) {
    holders.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(holders.back()->Send("GET " + Path("") + " HTTP/1.1\r\n" + OwnHost()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  count(idle, refused, held);
  EXPECT_EQ(0, held) << "every idle connection gave way";
  count(holders, refused, held);
  EXPECT_EQ(limit, held);
  EXPECT_EQ(503, Status(Client()->Get(Path("state").c_str()))) << "told at once, not queued";
  holders.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(PageAnswered(std::chrono::seconds(1)));
}

TEST_F(MapServerTest, AChunkedBodyIsBoundLikeOneWithALength) {
  const std::string head = "POST " + Path("send") + " HTTP/1.1\r\n" + OwnHost() +
                           "X-CorvaLink-Token: " + server_->Token() +
                           "\r\nTransfer-Encoding: chunked\r\n";
  {
    RawConnection small(port_);
    ASSERT_TRUE(small.Send(head + "Connection: close\r\n\r\n5\r\nhello\r\n3\r\n ok\r\n0\r\n\r\n"));
    EXPECT_EQ(0u, small.Read(std::chrono::seconds(2)).find("HTTP/1.1 202 "));
  }
  RawConnection flood(port_);
  ASSERT_TRUE(flood.Send(head + "\r\n"));
  std::string answer;
  bool closed = false;
  std::thread reader([&] { answer = flood.Read(std::chrono::seconds(3), &closed); });
  const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
  constexpr size_t kFlood = 16 * 1024 * 1024;
  size_t sent = 0;
  while (sent < kFlood && flood.Send(chunk)) sent += chunk.size();
  reader.join();
  EXPECT_EQ(0u, answer.find("HTTP/1.1 413 ")) << answer.substr(0, 60);
  EXPECT_TRUE(closed);
  EXPECT_LT(sent, kFlood) << "the server read on";

  std::vector<Action> taken;
  ASSERT_TRUE(server_->TakeActions(taken));
  ASSERT_EQ(1u, taken.size()) << "the flood queued nothing";
  EXPECT_EQ("hello ok", taken[0].text);
}

}  // namespace
