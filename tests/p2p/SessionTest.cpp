// The session object over scripted DirectPlay objects: hosting, searching,
// joining by name or address, leaving, the send interval.
#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "dplay/WideText.h"
#include "tests/p2p/FakeDPlay.h"

namespace p2ptest {
namespace {

// Runs the session object against scripted DirectPlay results and checks what reached DirectPlay
// and what the user was told. Menu events or direct calls on g_pDPlaySession start an action;
// script() settles beforehand how DirectPlay answers, and recorded(), Calls() and History() are
// read afterwards. OpenMain comes first in each test, because it sets up the objects that the
// events work on. Hosting state is followed through g_bHosting and P2PSessionActive().
class SessionTest : public P2PFixture {};

TEST_F(SessionTest, ABC123HostsABC123_Fly2ForFiftyPlayersOnPort7463) {
  OpenMain();
  ASSERT_TRUE(P2PObjectsExist());
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));

  const Recorded& r = recorded();
  EXPECT_EQ(u"ABC123_Fly!2", r.hostSessionName);
  EXPECT_EQ(50u, r.hostDesc.dwMaxPlayers);
  EXPECT_EQ(0x244u, r.hostDesc.dwFlags);
  EXPECT_TRUE(r.hostDesc.guidApplication == kMeruApplication);
  EXPECT_EQ("7463", r.deviceAddress.at("port"));
  EXPECT_EQ("2", r.deviceAddress.at("traversalmode"));
  EXPECT_EQ(dplay::Narrow(NATResolverUserString), r.deviceAddress.at("natresolveruserstring"));
  EXPECT_EQ(1, g_p2pState.hosting);
  EXPECT_TRUE(P2PSessionActive());
  EXPECT_TRUE(
      Shown("MERU : host session created on YOUR COMPUTER, players can connect the session !"));
  // Published before hosting: the callsign and the 48-byte block.
  EXPECT_EQ(u"ABC123", r.infoName);
  EXPECT_EQ(48u, r.infoData.size());

  // A second 'hSes' while hosting does nothing.
  size_t calls = Calls().size();
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  EXPECT_EQ(calls, Calls().size());
}

TEST_F(SessionTest, HostFailuresShowTheirTextAndOtherCodesNothing) {
  struct Case {
    HRESULT code;
    const char* line;
  } cases[] = {
      {DPNERR_INVALIDPARAM, "MERU : FAILED to create host session - INVALID PARAM"},
      {static_cast<HRESULT>(0x80158185), "MERU : FAILED to create host session - Port 6073 in use"},
      {DPNERR_INVALIDDEVICEADDRESS, "MERU : FAILED to create host session - INVALID ADDRESS"},
      {DPNERR_TIMEDOUT, nullptr},
  };
  OpenMain();
  for (const Case& c : cases) {
    script().hostResult = c.code;
    size_t before = History().size();
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
    EXPECT_EQ(0, g_p2pState.hosting) << std::hex << c.code;
    EXPECT_FALSE(P2PSessionActive());
    if (c.line) {
      EXPECT_EQ(c.line, LastHistoryLine());
    } else {
      EXPECT_EQ(before, History().size()) << "an unlisted code is silent";
    }
  }
}

TEST_F(SessionTest, DisconnectWithoutASessionDoesNothing) {
  OpenMain();
  size_t lines = History().size();
  size_t calls = Calls().size();
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("lSes"));
  EXPECT_EQ(0, g_p2pState.session->Disconnect());
  EXPECT_EQ(lines, History().size());
  EXPECT_EQ(calls, Calls().size()) << "the peer object stays as it is";
}

TEST_F(SessionTest, LeavingAHostedSessionRecreatesThePeer) {
  OpenMain();
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("lSes"));
  EXPECT_TRUE(Shown("MERU : Disconnected from current session"));
  EXPECT_EQ(0, g_p2pState.hosting);
  EXPECT_FALSE(P2PSessionActive());
  EXPECT_NE(nullptr, g_p2pState.peer);
  std::vector<std::string> calls = Calls();
  auto close = std::find(calls.begin(), calls.end(), "Close");
  ASSERT_NE(calls.end(), close);
  EXPECT_NE(calls.end(), std::find(close, calls.end(), "Initialize")) << "a new peer after leaving";
}

TEST_F(SessionTest, AListedNameUsesItsDescriptionAndOtherTextIsDialled) {
  OpenMain();
  // A search answer from 127.0.0.20 lists the session.
  WCHAR name[] = u"DEF456_Fly!2";
  const GUID instance = {0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  SearchAnswer(instance, name);

  {
    DPlayLock lock;
    g_p2pState.session->ConnectToHost("DEF456_Fly!2");
  }
  EXPECT_TRUE(recorded().connectDesc.guidInstance == instance);
  EXPECT_EQ("127.0.0.20", recorded().connectAddress.at("hostname"));
  EXPECT_EQ("7464", recorded().deviceAddress.at("port"));

  {
    DPlayLock lock;
    g_p2pState.session->ConnectToHost("def456_Fly!2");  // names are compared exactly
  }
  EXPECT_TRUE(IsNullGuid(recorded().connectDesc.guidInstance));
  EXPECT_TRUE(recorded().connectDesc.guidApplication == kMeruApplication);
  EXPECT_EQ("def456_Fly!2", recorded().connectAddress.at("hostname"));
  EXPECT_EQ("7463", recorded().connectAddress.at("port"));
  EXPECT_EQ(0u, recorded().connectAddress.count("traversalmode"));
}

TEST_F(SessionTest, SendIntervalSetsTheTimerAndATimeoutOfAtLeastTen) {
  struct Case {
    unsigned ms;
    uint16_t timeout;
    float seconds;
  } cases[] = {{10, 10, 0.01f},  {150, 90, 0.15f}, {1000, 600, 1.0f},
               {15, 10, 0.015f}, {17, 10, 0.017f}, {20, 12, 0.02f}};
  OpenMain();
  EXPECT_EQ(150, g_p2pState.session->sendInterval);
  EXPECT_EQ(75, g_p2pState.session->sendTimeout);
  for (const Case& c : cases) {
    g_p2pState.session->SetSendInterval(c.ms);
    EXPECT_EQ(c.ms, g_p2pState.session->sendInterval);
    EXPECT_EQ(c.timeout, g_p2pState.session->sendTimeout) << c.ms;
    EXPECT_FLOAT_EQ(c.seconds, g_p2pState.sendInterval);
  }
}

TEST_F(SessionTest, SearchFailuresShowTheirTextAndLeaveTheSearchOff) {
  struct Case {
    HRESULT code;
    const char* line;
  } cases[] = {
      {DPNERR_INVALIDPARAM, "MERU : host session query FAILED, DPNERR_INVALIDPARAM"},
      {DPNERR_ENUMQUERYTOOLARGE, "MERU : host session query FAILED, DPNERR_ENUMQUERYTOOLARGE"},
      {DPNERR_INVALIDDEVICEADDRESS,
       "MERU : host session query FAILED, DPNERR_INVALIDDEVICEADDRESS"},
      {DPNERR_INVALIDFLAGS, "MERU : host session query FAILED, DPNERR_INVALIDFLAGS"},
      {DPNERR_INVALIDHOSTADDRESS, "MERU : host session query FAILED, DPNERR_INVALIDHOSTADDRESS"},
  };
  OpenMain();
  for (const Case& c : cases) {
    script().enumResult = c.code;
    EXPECT_EQ(c.code, g_p2pState.session->StartHostSearch());
    EXPECT_EQ(c.line, LastHistoryLine());
    EXPECT_EQ(0, g_p2pState.session->searching);
  }
  script().enumResult = DPNSUCCESS_PENDING;
  recorded().enumPorts.clear();
  EXPECT_EQ(DPNSUCCESS_PENDING, g_p2pState.session->StartHostSearch());
  EXPECT_EQ(1, g_p2pState.session->searching);
  EXPECT_EQ(INFINITE, recorded().enumCount);
  // The hosts' port, then the joiners', where a host that took over listens.
  EXPECT_EQ((std::vector<std::string>{"7463", "7464"}), recorded().enumPorts);
  EXPECT_EQ(0u, recorded().enumHostAddress.count("hostname"))
      << "an empty field searches everywhere";
}

TEST_F(SessionTest, AResolverThatCannotStartReportsInitFailedOnce) {
  script().natStartResult = E_FAIL;
  OpenMain();
  EXPECT_TRUE(Shown("MERU : Init FAILED"));
  EXPECT_EQ(0, g_p2pState.session->natEnabled);
  EXPECT_NE(nullptr, g_p2pState.peer) << "the peer stays usable";
  g_p2pState.session->StartHostSearch();
  EXPECT_EQ(0u, recorded().deviceAddress.count("natresolveruserstring"));
}

}  // namespace
}  // namespace p2ptest
