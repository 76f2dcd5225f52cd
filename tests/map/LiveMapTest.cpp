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
#include <regex>
#include <string>

#include "hostapi/HostCodes.h"
#include "map/LiveMap.h"
#include "plugin/History.h"
#include "plugin/Windows.h"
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
    {
      Listener probe;
      port_ = probe.port;
    }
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
  // The serial of the snapshot the page would read now.
  long Serial() {
    auto r = Client()->Get(Path("state").c_str());
    if (!r) return -1;
    std::smatch m;
    return std::regex_search(r->body, m, std::regex("\"serial\":(\\d+)")) ? std::stol(m[1]) : -1;
  }
  int port_ = 0;
};

TEST_F(LiveMapTest, TheMenuItemShowsTheAddressWithItsTokenAndExitStopsTheMap) {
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

TEST_F(LiveMapTest, SnapshotsAtMostTwiceASecondAndOnlyWhenSomethingChanged) {
  OpenWithMap();
  Idle(0.02f);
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
  // Two more seconds in which nothing changes.
  for (int i = 0; i < 120; ++i) Idle(1.0f / 60);
  EXPECT_EQ(busy, Serial());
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
