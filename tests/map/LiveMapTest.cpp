// The live map as the plug-in runs it: with the main window, on the port of
// "MapPort", its address in the history, its snapshots at most twice a
// second, the page's actions run in the next frame.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/HostCodes.h"
#include "map/LiveMap.h"
#include "plugin/History.h"
#include "plugin/Windows.h"
#include "tests/support/Listen.h"
#include "tests/support/PluginFixture.h"

namespace {

// A listening socket on a port of 127.0.0.1 that the kernel chose.
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      ADD_FAILURE() << "no listening socket";
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
};

class LiveMapTest : public corvatest::PluginFixture {
 protected:
  // Opens the main window with the map on a port nobody uses.
  void OpenWithMap() {
    port_ = corvatest::FreeLoopbackPort();
    ASSERT_NE(0, port_) << "no free port";
    host().settings.WriteInt("Corvalink", "MapPort", port_);
    ChoosePluginMenu();
  }
  std::string AskAddress() {
    Event(kMainWindow, mainwin::kHelpMenu, kEventSelect, mainwin::kLiveMapItem);
    return LastHistoryLine();
  }
  std::unique_ptr<httplib::Client> Client() {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_read_timeout(5, 0);
    return c;
  }
  std::string Path(const std::string& rest) {
    std::string address = LiveMapAddress();
    return address.substr(address.find('/', 7)) + rest;
  }
  std::string State() {
    auto r = Client()->Get(Path("state").c_str());
    return r ? r->body : std::string();
  }
  static long SerialOf(const std::string& json) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"serial\":(\\d+)")) ? std::stol(m[1]) : -1;
  }
  // The serial of the snapshot the page would read now.
  long Serial() { return SerialOf(State()); }

  // A page subscribed to the event stream; ended with the map.
  struct Page {
    std::mutex lock;
    std::vector<std::string> events;  // each event's data
    std::thread reader;
    size_t Count() {
      std::lock_guard<std::mutex> hold(lock);
      return events.size();
    }
    ~Page() {
      StopLiveMap();
      if (reader.joinable()) reader.join();
    }
  };
  void Open(Page& page) {
    const std::string events = Path("events");
    page.reader = std::thread([&page, events, port = port_] {
      httplib::Client c("127.0.0.1", port);
      std::string received;
      c.Get(events.c_str(), [&](const char* data, size_t n) {
        received.append(data, n);
        for (size_t at; (at = received.find("\n\n")) != std::string::npos;
             received.erase(0, at + 2))
          if (received.compare(0, 6, "data: ") == 0) {
            std::lock_guard<std::mutex> hold(page.lock);
            page.events.push_back(received.substr(6, at - 6));
          }
        return true;
      });
    });
  }
  // Frames of 0 s until the page has n events; false after 5 s.
  bool FramesUntil(Page& page, size_t n) {
    for (int i = 0; i < 5000 && page.Count() < n; ++i) {
      Idle(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return page.Count() >= n;
  }
  int port_ = 0;
};

TEST_F(LiveMapTest, TheMenuShowsTheAddressWithItsTokenAndExitStopsIt) {
  OpenWithMap();
  const std::string line = AskAddress();
  EXPECT_TRUE(std::regex_match(line, std::regex("Live map: http://127\\.0\\.0\\.1:" +
                                                std::to_string(port_) + "/[0-9a-f]{64}/")))
      << line;
  EXPECT_EQ(200, Client()->Get(Path("").c_str())->status);
  Event(kMainWindow, mainwin::kConnectionMenu, kEventSelect, mainwin::kExit);
  EXPECT_FALSE(Client()->Get("/")) << "nobody listens after 'exit'";
  EXPECT_EQ("", LiveMapAddress());
}

TEST_F(LiveMapTest, APortInUseGivesOneHistoryLineAndNoMap) {
  Listener taken;
  port_ = taken.port;
  host().settings.WriteInt("Corvalink", "MapPort", port_);
  const size_t before = History().size();
  ChoosePluginMenu();
  std::vector<std::string> lines = History();
  int said = 0;
  for (size_t i = before; i < lines.size(); ++i) said += lines[i].rfind("Live map: ", 0) == 0;
  EXPECT_EQ(1, said);
  EXPECT_EQ("Live map: port " + std::to_string(port_) + " is in use or cannot be bound; no map",
            lines.back());
  EXPECT_EQ("Live map: not running", AskAddress());
  Idle(1);  // the frame goes on without a map
}

TEST_F(LiveMapTest, MapPortZeroSwitchesTheMapOff) {
  host().settings.WriteInt("Corvalink", "MapPort", 0);
  ChoosePluginMenu();
  EXPECT_EQ("Live map: off (the setting MapPort is 0)", AskAddress());
  EXPECT_EQ("", LiveMapAddress());
}

TEST_F(LiveMapTest, SnapshotsAtMostTwiceASecondAndOnlyOnAChange) {
  OpenWithMap();
  Page page;
  Open(page);
  ASSERT_TRUE(FramesUntil(page, 1));
  const long first = Serial();
  ASSERT_GE(first, 1);
  // Two seconds at 60 frames a second, a history line in every frame.
  for (int i = 0; i < 120; ++i) {
    ShowMessage("busy");
    Idle(1.0f / 60);
  }
  const long busy = Serial();
  EXPECT_GE(busy - first, 3);
  EXPECT_LE(busy - first, 4);
  // The last busy lines reach the page within one interval: the page's
  // opening may have moved the snapshots by a frame or so.
  for (int i = 0; i < 30; ++i) Idle(1.0f / 60);
  const long settled = Serial();
  EXPECT_LE(settled - busy, 1);
  // Two more seconds in which nothing changes.
  for (int i = 0; i < 120; ++i) Idle(1.0f / 60);
  EXPECT_EQ(settled, Serial());
}

// Without a page the frames take no snapshots. A read of the state asks for
// one, which the next frame takes; a page that opens is not shown an old one
// but gets one the next frame takes. Frames of 0 s run out no countdown.
TEST_F(LiveMapTest, NoSnapshotsWithoutAPageAndANewPageGetsOneAtOnce) {
  OpenWithMap();
  for (int i = 0; i < 120; ++i) {
    ShowMessage(("busy " + std::to_string(i)).c_str());
    Idle(1.0f / 60);
  }
  EXPECT_EQ(0, Serial()) << "no snapshot in two busy seconds without a page";
  Idle(0);
  const std::string state = State();
  EXPECT_EQ(1, SerialOf(state)) << "one, taken for the read";
  EXPECT_NE(std::string::npos, state.find("busy 119")) << state.substr(0, 200);

  for (int i = 0; i < 120; ++i) Idle(1.0f / 60);  // nobody reads: none again
  ShowMessage("news for the page");
  Page page;
  Open(page);
  ASSERT_TRUE(FramesUntil(page, 1));
  std::lock_guard<std::mutex> hold(page.lock);
  EXPECT_EQ(2, SerialOf(page.events[0]));
  EXPECT_NE(std::string::npos, page.events[0].find("news for the page"));
}

TEST_F(LiveMapTest, ThePagesActionsRunOnTheHostThreadInTheNextFrame) {
  OpenWithMap();
  const httplib::Headers token = {{"X-CorvaLink-Token", Path("").substr(1, 64)}};
  auto c = Client();
  ASSERT_EQ(202, c->Post(Path("send").c_str(), token, "hello tower", "text/plain")->status);
  ASSERT_EQ(202, c->Post(Path("tune").c_str(), token, "<b>GONE_TWR</b>", "text/plain")->status);
  EXPECT_NE("Connect to the server first.", LastHistoryLine()) << "not before the frame";
  Idle(0.02f);
  std::vector<std::string> lines = History();
  ASSERT_GE(lines.size(), 2u);
  // As the command line answers offline, and as the ATC window tunes nothing
  // for a controller no longer listed.
  EXPECT_EQ("Connect to the server first.", lines[lines.size() - 2]);
  EXPECT_EQ("Live map: <b>GONE_TWR</b> is not in the controller list", lines.back());
}

}  // namespace
