// The connect window, the login and disconnecting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Resolver.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"
#include "tests/support/Listen.h"
#include "tests/support/NetFixture.h"

using flyhost::OutputEvent;

namespace {
constexpr uint32_t kConnect = FourCC("cvCN");
constexpr uint32_t kMain = FourCC("cvMN");

class ConnectionTest : public corvatest::NetFixture {
 protected:
  void Type(const char* control, const char* text) {
    host().windows.UserType(kConnect, FourCC(*reinterpret_cast<const char(*)[5]>(control)), text);
  }
  void ClickOk() { ClickConnect(); }
};
}  // namespace

TEST_F(ConnectionTest, LoginLineCarriesTheIdentity) {
  PrepareConnect("ABC123");
  Type("user", "1234567");
  Type("pwd_", "pw");
  Type("fnam", "Anna");
  Type("lnam", "Berg");
  Type("base", "EDDF");
  ClickOk();
  std::string login;
  ASSERT_TRUE(server().WaitForLine("#AP", 5000, &login));
  EXPECT_EQ("#APABC123:SERVER:1234567:pw:1:9:3:Anna Berg EDDF", login);
  EXPECT_TRUE(HistoryContains("Connected to " + server().Endpoint() + " as ABC123"));
  EXPECT_FALSE(host().windows.IsOpen(kConnect));
  EXPECT_TRUE(IsConnected());
  EXPECT_EQ("ABC123", host().world.User().name) << "the own aircraft carries the callsign";

  // Stored for the next time, the password protected.
  std::string stored;
  ASSERT_TRUE(host().settings.ReadString("Corvalink", "Callsign", stored));
  EXPECT_EQ("ABC123", stored);
  ASSERT_TRUE(host().settings.ReadString("Corvalink", "Password", stored));
  EXPECT_NE("pw", stored);
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  char shown[15] = "";
  host().windows.GetText(kConnect, FourCC("pwd_"), shown, sizeof shown);
  EXPECT_STREQ("pw", shown);
  EXPECT_EQ(1, host().windows.ControlSnapshot(kConnect, FourCC("pwd_"))->state) << "hidden";
}

TEST_F(ConnectionTest, StoredOrTypedLineBreaksStayOutOfTheLogin) {
  host().settings.WriteString("Corvalink", "Homebase", "ED\r\n$!!X");
  OpenAndChooseAircraft();
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  PrepareConnect("ABC123");
  Type("fnam", "Anna\n#TMABC123:*:hi");
  ClickOk();
  std::string login;
  ASSERT_TRUE(server().WaitForLine("#AP", 5000, &login));
  EXPECT_EQ("#APABC123:SERVER:::1:9:3:Anna#TMABC123:*:hi  ED$!!X", login);
  EXPECT_EQ(1u, server().Lines().size()) << "the login is one line";
}

TEST_F(ConnectionTest, EmptyStoreFillsTheDefaults) {
  OpenAndChooseAircraft();
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  char text[20] = "";
  host().windows.GetText(kConnect, FourCC("csgn"), text, sizeof text);
  EXPECT_STREQ("NEWBIE", text);
  host().windows.GetText(kConnect, FourCC("user"), text, sizeof text);
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, host().windows.ControlSnapshot(kConnect, FourCC("ipMN"))->selected);
  EXPECT_STREQ("127.0.0.1", g_identity.server);
}

// The pilot's own servers, from the servers file of the configuration
// folder, follow the window file's; "ServerIP" names them by their place.
TEST_F(ConnectionTest, ThePilotsServersFileAddsServersToThePopup) {
  const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/corvalink";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/servers") << "# my networks\n"
                                     << "\n  fsd.example.org  \n"
                                     << "far-too-long.example.net:6809\n"
                                     << "two words\n"
                                     << server().Endpoint() << "\r\n";
  host().settings.WriteInt("Corvalink", "ServerIP", 2);
  OpenAndChooseAircraft();
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  auto popup = host().windows.ControlSnapshot(kConnect, FourCC("ipMN"));
  ASSERT_TRUE(popup);
  std::vector<std::string> items;
  for (const auto& item : popup->items) {
    EXPECT_EQ(items.size(), item.id) << "each item has its place as id";
    items.push_back(item.text);
  }
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "fsd.example.org", server().Endpoint()}), items);
  EXPECT_EQ(2, popup->selected);
  EXPECT_TRUE(HistoryContains("servers line 4: too long (at most 19 characters), not listed"));
  EXPECT_TRUE(
      HistoryContains("servers line 5: a server has no blanks or control characters, not listed"));
  Type("csgn", "ABC123");
  ClickOk();
  EXPECT_TRUE(server().WaitForLine("#APABC123:", 5000)) << "the stored choice connects";
}

TEST_F(ConnectionTest, NewbieIsRefusedButItsLowerCaseTwinIsNot) {
  PrepareConnect("NEWBIE");
  ClickOk();
  EXPECT_EQ((std::vector<std::string>{"Please change your callsign."}),
            Outputs(OutputEvent::Kind::Alert));
  EXPECT_TRUE(host().windows.IsOpen(kConnect));
  EXPECT_FALSE(host().settings.Has("Corvalink", "Callsign"));
  EXPECT_TRUE(g_pSocket == nullptr);

  Type("csgn", "newbie");
  ClickOk();
  EXPECT_TRUE(server().WaitForLine("#APnewbie:", 5000));
}

TEST_F(ConnectionTest, OkBeforeChoosingAircraftStoresNothingAndSaysWhy) {
  ChoosePluginMenu();  // no aircraft chosen: 'conn' opens both windows
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  ASSERT_TRUE(host().windows.IsOpen(FourCC("cvAC")));
  ASSERT_TRUE(host().windows.IsOpen(kConnect));
  Type("csgn", "ABC123");
  ClickOk();
  EXPECT_TRUE(host().windows.IsOpen(kConnect));
  EXPECT_FALSE(host().settings.Has("Corvalink", "Callsign"));
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_EQ("Not connected: choose your aircraft first (aircraft window), then connect",
            LastHistoryLine());
}

TEST_F(ConnectionTest, OkWhileConnectedStoresButSendsNoSecondLogin) {
  ConnectAs("ABC123");
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  Type("csgn", "XYZ789");
  ClickOk();
  EXPECT_FALSE(host().windows.IsOpen(kConnect));
  std::string stored;
  host().settings.ReadString("Corvalink", "Callsign", stored);
  EXPECT_EQ("XYZ789", stored);
  for (int i = 0; i < 6; ++i) Idle(1.0f / 30);
  Deliver("$PIMARK:XYZ789:1");  // answered behind anything queued
  ASSERT_TRUE(server().WaitForLine("$POXYZ789:MARK:1", 5000));
  int logins = 0;
  for (auto& line : server().Lines()) logins += line.rfind("#AP", 0) == 0;
  EXPECT_EQ(1, logins);
  EXPECT_EQ(1, server().ClientCount());
}

TEST_F(ConnectionTest, ClosedPortAndUnusableAddressesFail) {
  const char* const failed =
      "FAILED TO CONNECT TO SERVER - check your Internet connection and if server IP is active";
  for (const char* server : {"127.0.0.1:1", "127.0.0.1:notaport", "127.0.0.1:70000", ":6809", ""}) {
    ChoosePluginMenu();
    EXPECT_FALSE(OpenConnection(server)) << server;
    EXPECT_EQ(failed, LastHistoryLine()) << server;
    EXPECT_TRUE(g_pSocket == nullptr) << server;
    for (const std::string& line : History())
      EXPECT_EQ(std::string::npos, line.find("Connected to"));
  }
}

TEST_F(ConnectionTest, LoginDeletesTheWeatherFile) {
  { std::ofstream("METAR/CVMetarTemp.txt") << "EDDF 171250Z\r\n"; }
  ConnectAs("ABC123");
  EXPECT_FALSE(std::ifstream("METAR/CVMetarTemp.txt").good());
}

// The login removes the weather file but never what a link in its place or
// in place of its folder points to.
TEST_F(ConnectionTest, LoginRemovesNothingALinkPointsTo) {
  const std::string outside = root() + "/../outside";
  ASSERT_EQ(0, std::system(("mkdir -p " + outside + " && echo kept > " + outside +
                            "/CVMetarTemp.txt && rm -rf METAR && ln -s ../outside METAR")
                               .c_str()));
  ConnectAs("ABC123");
  EXPECT_TRUE(std::ifstream(outside + "/CVMetarTemp.txt").good());
  Disconnect();
  ASSERT_EQ(0, std::system("rm METAR && mkdir METAR && ln -s ../../outside/CVMetarTemp.txt "
                           "METAR/CVMetarTemp.txt"));
  ConnectAs("ABC123");
  EXPECT_TRUE(std::ifstream(outside + "/CVMetarTemp.txt").good());
  EXPECT_FALSE(std::ifstream("METAR/CVMetarTemp.txt").good()) << "the link itself goes";
  ASSERT_EQ(0, std::system(("rm -rf " + outside).c_str()));
}

TEST_F(ConnectionTest, ServerClosingGivesTheLostLineAndDisconnects) {
  ConnectAs("ABC123");
  ASSERT_TRUE(server().WaitForClients(1, 3000));
  server().CloseClient(0);
  ASSERT_TRUE(RunUntil([] { return g_pSocket == nullptr; }, 3000));
  auto lines = History();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Connection to the server was lost", lines[lines.size() - 2]);
  EXPECT_EQ("Disconnected from standard network", lines.back());
  EXPECT_FALSE(IsConnected());
}

// A refused login: the server sends its error and closes at once. At ten
// frames a second the end is seen in the same frame as the lines before it.
TEST_F(ConnectionTest, LinesSentJustBeforeTheServerClosesAreHandledFirst) {
  ConnectAs("ABC123");
  server().Send("$ERSERVER:ABC123:6\r\n#TMSERVER:ABC123:goodbye\r\n");
  server().CloseClient(0);
  for (int i = 0; i < 300 && !g_pSocket->Lost(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(g_pSocket->Lost());
  for (int i = 0; i < 3 && g_pSocket; ++i) Idle(0.1f);
  ASSERT_TRUE(g_pSocket == nullptr);
  auto lines = History();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"Error: Invalid ID or Password", "[SERVER] goodbye",
                                      "Connection to the server was lost",
                                      "Disconnected from standard network"}),
            std::vector<std::string>(lines.end() - 4, lines.end()));
}

// The pilots around report within the first seconds, long before the own
// first report: they are measured from where the own aircraft is.
TEST_F(ConnectionTest, EarlyReportsAreMeasuredFromTheOwnPosition) {
  ConnectAs("ABC123");
  g_pluginState.trafficDistanceLimit = 20;
  server().SendLine("@N:NEAR1:1200:1:50.05000:8.58000:3500:120:1024:0");  // 1 nm away
  server().SendLine("@N:FAR1:1200:1:48.50000:2.25000:3500:120:1024:0");   // 250 nm away
  ASSERT_TRUE(RunUntil([] { return g_pilotList.Find("NEAR1") != nullptr; }, 1000))
      << "dropped as too far";
  EXPECT_TRUE(g_pilotList.Find("FAR1") == nullptr);
}

// "127.199.199.199:6809" is 20 characters; cut to the field's 19 it would
// dial port 680, where this listener waits.
TEST_F(ConnectionTest, AServerItemTooLongForTheFieldIsRefusedNotCut) {
  corvatest::LineServer wrong("127.199.199.199", 680);
  ASSERT_TRUE(wrong.Start()) << wrong.Error();
  PrepareConnect("ABC123");
  const std::string item = "127.199.199.199:6809";
  auto popup = host().windows.ControlSnapshot(kConnect, FourCC("ipMN"));
  ASSERT_TRUE(popup);
  int index = int(popup->items.size());
  host().windows.PopupAdd(kConnect, FourCC("ipMN"), uint32_t(index), item);
  uint32_t id = 0;
  ASSERT_TRUE(host().windows.UserPickPopup(kConnect, FourCC("ipMN"), index, &id));
  Event(kConnect, FourCC("ipMN"), FourCC("slct"), id);
  ClickOk();
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_FALSE(wrong.WaitForClients(1, 300)) << "dialled the cut address";
  EXPECT_EQ("Server address too long (at most 19 characters), not used: " + item,
            LastHistoryLine());
  // An item that fits still connects.
  PrepareConnect("ABC123");
  ClickOk();
  EXPECT_TRUE(g_pSocket != nullptr);
}

// A resolver that hangs in the look-up until the test releases it; the
// system's is back once it goes.
struct StuckResolver {
  static std::mutex mutex;
  static std::condition_variable changed;
  static bool released, inside;
  static bool LookUp(const std::string&, in_addr*) {
    std::unique_lock<std::mutex> lock(mutex);
    inside = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [] { return released; });
    inside = false;
    changed.notify_all();
    return false;
  }
  StuckResolver() {
    std::lock_guard<std::mutex> lock(mutex);
    released = inside = false;
    g_lookUpAddress = &LookUp;
  }
  ~StuckResolver() {
    Release();
    g_lookUpAddress = previous;
  }
  bool (*const previous)(const std::string&, in_addr*) = g_lookUpAddress;
  bool Inside() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [] { return inside; });
  }
  bool StillInside() {
    std::lock_guard<std::mutex> lock(mutex);
    return inside;
  }
  // Lets it go; true once the worker has left the look-up.
  bool Release() {
    std::unique_lock<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
    return changed.wait_for(lock, std::chrono::seconds(5), [] { return !inside; });
  }
};
std::mutex StuckResolver::mutex;
std::condition_variable StuckResolver::changed;
bool StuckResolver::released = false, StuckResolver::inside = false;

// A server name whose look-up never ends in time: the connect gives up
// within its own wait and the frames go on, the look-up left to finish.
TEST_F(ConnectionTest, ASlowServerNameLookUpHoldsNoLongerThanTheConnect) {
  StuckResolver resolver;
  OpenAndChooseAircraft();
  EXPECT_FALSE(OpenConnection("slow.example"));
  EXPECT_EQ(
      "FAILED TO CONNECT TO SERVER - check your Internet connection and if server IP is active",
      LastHistoryLine());
  EXPECT_TRUE(resolver.StillInside()) << "the connect waited for the resolver";
  EXPECT_TRUE(resolver.Release());
}

// The connect window's OK never waits for the network: a server that
// answers no SYN, one that refuses and one that takes the login all end in
// later frames, within the connect's wait, while the frames run on.
TEST_F(ConnectionTest, ConnectingNeverHoldsTheFrame) {
  uint16_t port = 6809;  // the default, so that the item is the address alone
  std::string error;
  const std::string silentIp = corvatest::LineServer::NextAddress();
  std::vector<int> silent = corvatest::ListenAcceptingNothing(silentIp, port, error);
  ASSERT_FALSE(silent.empty()) << error;
  const char* const failed =
      "FAILED TO CONNECT TO SERVER - check your Internet connection and if server IP is active";
  struct Case {
    std::string endpoint;
    bool connects, answered;  // loopback answers a SYN (or refuses it) at once
  } cases[] = {
      {silentIp, false, false},
      {"127.0.0.1:1", false, true},
      {server().Endpoint(), true, true},
  };
  OpenAndChooseAircraft();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    PrepareConnect("ABC123", c.endpoint);
    Event(kConnect, FourCC("okBn"), FourCC("actn"));
    EXPECT_FALSE(host().windows.IsOpen(kConnect));
    int frames = 0;
    EXPECT_TRUE(RunUntil(
        [&] {
          ++frames;
          return !ConnectionPending();
        },
        5000));
    if (!c.answered) EXPECT_GT(frames, 30) << "the frames did not run while it waited";
    EXPECT_EQ(c.connects, IsConnected());
    if (!c.connects) EXPECT_EQ(failed, LastHistoryLine());
    Disconnect();
  }
  for (int fd : silent) close(fd);
}

// Unload while a name look-up hangs in the resolver: the look-up is not
// waited for beyond the bound, and it finishes later on its own state. Its
// thread is kept, not detached, and joined at the next stop once it ended.
TEST_F(ConnectionTest, UnloadLeavesAStuckLookUpBehindWithoutWaitingForIt) {
  StopNameLookUps();
  ASSERT_EQ(0u, NameLookUpsKept());
  StuckResolver resolver;
  OpenAndChooseAircraft();
  ASSERT_TRUE(StartConnection("stuck.example"));
  ASSERT_TRUE(resolver.Inside());
  Disconnect();
  StopNameLookUps();
  EXPECT_TRUE(resolver.StillInside()) << "unload waited for the resolver";
  EXPECT_EQ(1u, NameLookUpsKept()) << "the stuck worker was given up";
  EXPECT_TRUE(resolver.Release());
  StopNameLookUps();
  EXPECT_EQ(0u, NameLookUpsKept());
}

TEST_F(ConnectionTest, DisconnectItemWhileNotConnectedStillReports) {
  OpenAndChooseAircraft();
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  EXPECT_EQ("Disconnected from standard network", LastHistoryLine());
  ConnectAs("ABC123");
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("disc"));
  EXPECT_TRUE(g_pSocket == nullptr);
  EXPECT_TRUE(server().WaitForDisconnect(0, 3000));
}
