// The session window 'cvPS': search button and status, connecting to a
// typed address, the send interval, opening while hosting.
#include <algorithm>
#include <functional>

#include "p2p/DPlaySession.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/Voice.h"
#include "tests/p2p/FakeDPlay.h"

namespace p2ptest {
namespace {

// Acts as the user of the session window and checks what the window shows and what reaches
// DirectPlay. Menu events host a session or open the window; clicks and typed text then go through
// the fake host's windows to g_pDPlaySession, and the outcome is read back from the controls, the
// history, the stored setting and the recorded calls. A control can be used only after 'sHos' has
// opened the window, so each test sends that event first. Connection results arrive only when a
// test hands the message to Handle itself.
constexpr uint32_t kWin = FourCC("cvPS");

class SessionWindowTest : public P2PFixture {
 protected:
  // This override replaces the fixture's own SetUp, so that one is called explicitly, before
  // OpenMain builds on it.
  void SetUp() override {
    P2PFixture::SetUp();
    OpenMain();
  }
  std::string Status() {
    // Starts empty, so if nothing is written to it the comparison fails on an empty string and not
    // on stray bytes.
    char text[128] = "";
    host().windows.GetText(kWin, FourCC("stLb"), text, sizeof text);
    return text;
  }
  std::string ButtonText() {
    // Without a snapshot the result is an empty string, which fails the comparison where reading
    // through it would crash.
    auto c = host().windows.ControlSnapshot(kWin, FourCC("aSHo"));
    return c ? c->text : "";
  }
  // The parameter takes exactly four letters and the terminator, so a control code of another
  // length does not compile.
  void Click(const char (&control)[5]) { Event(kWin, FourCC(control), FourCC("actn")); }
};

TEST_F(SessionWindowTest, SearchLeavesTheSessionAndAbortRestoresStatus) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  EXPECT_EQ("* Hosting *", Status());
  EXPECT_EQ(0, host().windows.GetCheck(kWin, FourCC("voTr")));
  auto callsOf = [](const std::function<void()>& action) {
    size_t before = Calls().size();
    action();
    std::vector<std::string> calls = Calls();
    return std::vector<std::string>(calls.begin() + long(before), calls.end());
  };
  std::vector<std::string> search = callsOf([&] { Click("aSHo"); });
  EXPECT_TRUE(Shown("MERU : Disconnected from current session"));
  auto close = std::find(search.begin(), search.end(), "Close");
  EXPECT_NE(search.end(), close) << "the hosted session is left";
  EXPECT_NE(search.end(), std::find(close, search.end(), "EnumHosts")) << "then searched";
  EXPECT_EQ("* Looking for Distant Host *", Status());
  EXPECT_EQ("Abort Search", ButtonText());
  EXPECT_EQ(1, g_p2pState.session->searching);

  // The abort cancels that search (handles 77 and 78, one per port) and nothing else.
  EXPECT_EQ((std::vector<std::string>{"Cancel 77 0", "Cancel 78 0"}),
            callsOf([&] { Click("aSHo"); }));
  EXPECT_EQ("Disconnected", Status()) << "the status from before the search";
  EXPECT_EQ("Start Search", ButtonText());
  EXPECT_EQ(0, g_p2pState.session->searching);
  EXPECT_EQ(0u, g_p2pState.session->enumHandle) << "the cancelled search is forgotten";
  EXPECT_EQ(0u, g_p2pState.session->joinerEnumHandle);
  // So the button starts a search of its own again.
  EXPECT_EQ((std::vector<std::string>{"EnumHosts", "EnumHosts"}), callsOf([&] { Click("aSHo"); }));
  EXPECT_EQ(1, g_p2pState.session->searching);
}

TEST_F(SessionWindowTest, ASearchThatCannotStartKeepsTheButton) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  script().enumResult = DPNERR_INVALIDHOSTADDRESS;
  Click("aSHo");
  // The caption tells the user what the next click does. After a failed start that must be another
  // start, not an abort.
  EXPECT_EQ("Start Search", ButtonText());
  EXPECT_EQ("MERU : host session query FAILED, DPNERR_INVALIDHOSTADDRESS", LastHistoryLine());
}

TEST_F(SessionWindowTest, ATypedAddressIsDialledAndRemembered) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  Click("cTSe");
  EXPECT_EQ(0u, recorded().connectAddress.size()) << "nothing selected, nothing typed";
  ASSERT_TRUE(host().windows.UserType(kWin, FourCC("IpEd"), "10.0.0.5"));
  Click("cTSe");
  EXPECT_EQ("10.0.0.5", recorded().connectAddress.at("hostname"));
  EXPECT_EQ("7463", recorded().connectAddress.at("port"));
  EXPECT_EQ("* Try Connecting *", Status());
  std::string stored;
  ASSERT_TRUE(host().settings.ReadString("Corvalink", "LastP2PDirectIP", stored));
  EXPECT_EQ("10.0.0.5", stored);
  Click("okBn");
  EXPECT_FALSE(host().windows.IsOpen(kWin));
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  char text[32] = "";
  host().windows.GetText(kWin, FourCC("IpEd"), text, sizeof text);
  EXPECT_STREQ("10.0.0.5", text);
}

// A host name is dialled, searched and remembered whole, or refused: cut,
// it would name another host.
TEST_F(SessionWindowTest, LongHostNamesAreDialledWholeOrRefused) {
  struct Case {
    const char* name;
    bool fits;
  } cases[] = {
      {"host.example.org", true},       // 16: beyond the 15 once kept
      {"meru-19.example.org", true},    // 19: the longest
      {"meru-20x.example.org", false},  // 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host().settings.WriteString("Corvalink", "LastP2PDirectIP", "");
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
    recorded().connectAddress.clear();
    recorded().enumHostAddress.clear();
    ASSERT_TRUE(host().windows.UserType(kWin, FourCC("IpEd"), c.name));
    Click("cTSe");
    std::string stored;
    host().settings.ReadString("Corvalink", "LastP2PDirectIP", stored);
    const std::string refused =
        std::string("MERU : host name ") + c.name + " refused: longer than 19 characters";
    if (c.fits) {
      EXPECT_EQ(c.name, recorded().connectAddress.at("hostname"));
      EXPECT_EQ(c.name, stored);
    } else {
      EXPECT_EQ(0u, recorded().connectAddress.size());
      EXPECT_EQ("", stored) << "a refused name is not remembered";
      EXPECT_EQ(refused, LastHistoryLine());
    }
    Click("aSHo");
    if (c.fits) {
      EXPECT_EQ(c.name, recorded().enumHostAddress.at("hostname"));
      EXPECT_EQ(1, g_p2pState.session->searching);
      Click("aSHo");
    } else {
      EXPECT_EQ(0u, recorded().enumHostAddress.size());
      EXPECT_EQ(0, g_p2pState.session->searching);
      EXPECT_EQ(refused, LastHistoryLine());
    }
    Click("okBn");
    if (!c.fits) continue;
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
    char text[64] = "";
    host().windows.GetText(kWin, FourCC("IpEd"), text, sizeof text);
    EXPECT_STREQ(c.name, text) << "read back whole";
    Click("okBn");
  }
}

// A host that took over a session listens on the joiners' port: a typed
// address that no host answers on 7463 is dialled again on 7464, once.
TEST_F(SessionWindowTest, AnAddressWithoutAHostIsTriedOnTheJoinersPort) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  ASSERT_TRUE(host().windows.UserType(kWin, FourCC("IpEd"), "10.0.0.5"));
  Click("cTSe");
  ASSERT_EQ("7463", recorded().connectAddress.at("port"));
  DPNMSG_CONNECT_COMPLETE silent{};
  silent.hResultCode = DPNERR_TIMEDOUT;
  Handle(DPN_MSGID_CONNECT_COMPLETE, &silent);
  EXPECT_EQ("MERU : no host answers on port 7463 of 10.0.0.5, trying port 7464", LastHistoryLine());
  EXPECT_EQ("7464", recorded().connectAddress.at("port"));
  EXPECT_EQ("10.0.0.5", recorded().connectAddress.at("hostname"));
  Handle(DPN_MSGID_CONNECT_COMPLETE, &silent);
  EXPECT_EQ("MERU : Connection to distant HOST FAILED: no answer", LastHistoryLine())
      << "no third try";
  // A host that refuses is not asked again elsewhere.
  Click("cTSe");
  DPNMSG_CONNECT_COMPLETE refused{};
  refused.hResultCode = DPNERR_HOSTREJECTEDCONNECTION;
  Handle(DPN_MSGID_CONNECT_COMPLETE, &refused);
  EXPECT_EQ("MERU : Connection to distant HOST FAILED: the host refused it", LastHistoryLine());
  EXPECT_EQ("7463", recorded().connectAddress.at("port"));
}

TEST_F(SessionWindowTest, NoSessionsFoundKeepsTheWindowFilesList) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  EXPECT_EQ(1, host().windows.ListColumnCount(kWin, FourCC("sLis")));
  EXPECT_EQ(2, host().windows.ListColumnCount(kWin, FourCC("plaL")));
}

TEST_F(SessionWindowTest, PrVa1000GivesAMessageASecondWithA600msTimeout) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  ASSERT_TRUE(host().windows.UserSetValue(kWin, FourCC("sFrq"), 1000));
  Event(kWin, FourCC("sFrq"), FourCC("valu"));
  EXPECT_EQ(1000, g_p2pState.session->sendInterval);
  EXPECT_EQ(600, g_p2pState.session->sendTimeout);
  EXPECT_FLOAT_EQ(1.0f, g_p2pState.sendInterval);
}

TEST_F(SessionWindowTest, TheIndicatorsShowWaitingMessagesAndSending) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  CreatePlayer(5, u"PEER01", PeerData("C172.cvx", {1000, 1000, 1000}));
  script().sendQueue = 7;
  g_p2pState.session->SendPosition();
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("sHos"));
  g_p2pState.session->SendPosition();
  auto waiting = host().windows.ControlSnapshot(kWin, FourCC("paPr"));
  ASSERT_TRUE(waiting);
  EXPECT_EQ(7, waiting->number);
  DVMSG_RECORDSTART start{sizeof start, 0, nullptr};
  VoiceClientHandler(nullptr, DVMSGID_RECORDSTART, &start);
  EXPECT_EQ(1, host().windows.GetCheck(kWin, FourCC("voTr")));
  VoiceClientHandler(nullptr, DVMSGID_RECORDSTOP, &start);
  EXPECT_EQ(0, host().windows.GetCheck(kWin, FourCC("voTr")));
}

}  // namespace
}  // namespace p2ptest
