// The DirectPlay message handler: found sessions, players, migration, the
// NAT resolver's queries, and peers whose creation failed.
#include <thread>

#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "plugin/History.h"
#include "tests/p2p/FakeDPlay.h"

namespace p2ptest {
namespace {

class HandlerTest : public P2PFixture {
 protected:
  void SetUp() override {
    P2PFixture::SetUp();
    OpenMain();
  }
  int Entries() {
    int n = 0;
    for (CDPHostEntry* e = g_p2pState.hostList->head; e; e = e->next) ++n;
    return n;
  }
};

TEST_F(HandlerTest, TwoAnswersOfOneInstanceGiveOneEntryAndOneLine) {
  OpenSessionWindow();
  host().windows.ListClear(FourCC("cvPS"), FourCC("sLis"));
  WCHAR one[] = u"ABC123_Fly!2", two[] = u"XYZ789_Fly!2";
  SearchAnswer({1, 0, 0, {}}, one);
  SearchAnswer({1, 0, 0, {}}, one);
  SearchAnswer({2, 0, 0, {}}, two);
  EXPECT_EQ(2, Entries());
  EXPECT_EQ(2, host().windows.ListCount(FourCC("cvPS"), FourCC("sLis")));
  char cell[64] = "";
  host().windows.ListGetCell(FourCC("cvPS"), FourCC("sLis"), 0, 0, cell, sizeof cell);
  EXPECT_STREQ("ABC123_Fly!2", cell);
  // The entry owns its copies: the answer's texts are gone.
  EXPECT_EQ(u"ABC123_Fly!2", std::u16string(g_p2pState.hostList->head->desc.pwszSessionName));
}

TEST_F(HandlerTest, NATQueriesNeedThePlugInsUserString) {
  WCHAR other[] = u"SomebodyElse12345";
  WCHAR ours[18];
  // The message takes a non-const pointer, so the constant is copied into a writable array.
  std::copy(NATResolverUserString, NATResolverUserString + 18, ours);
  // The first case has no user string at all: the handler must refuse it without reading through
  // the null pointer.
  struct Case {
    WCHAR* user;
    HRESULT answer;
  } cases[] = {{nullptr, E_FAIL}, {other, E_FAIL}, {ours, S_OK}};
  for (const Case& c : cases) {
    DPNMSG_NAT_RESOLVER_QUERY q{sizeof q, nullptr, nullptr, c.user};
    EXPECT_EQ(c.answer, Handle(DPN_MSGID_NAT_RESOLVER_QUERY, &q));
  }
}

// The own player is the one with the local flag, whatever its name: a
// remote peer with our callsign, or two pilots without one, are peers.
TEST_F(HandlerTest, TheLocalFlagAloneMakesTheOwnPlayer) {
  void* own = CreatePlayer(42, u"SOMEONE", {}, DPNPLAYER_LOCAL | DPNPLAYER_HOST);
  EXPECT_EQ(kNoSlot, reinterpret_cast<intptr_t>(own));
  EXPECT_EQ(42u, g_p2pState.session->ownPlayerId);
  EXPECT_EQ(0, g_p2pState.playerList->Count());
  void* namesake = CreatePlayer(43, u"ABC123");
  EXPECT_EQ(0, reinterpret_cast<intptr_t>(namesake)) << "a remote peer with our callsign";
  EXPECT_EQ(42u, g_p2pState.session->ownPlayerId);
  // The namesake taking over the session is no migration to us.
  DPNMSG_HOST_MIGRATE toNamesake{sizeof toNamesake, 43, nullptr};
  Handle(DPN_MSGID_HOST_MIGRATE, &toNamesake);
  EXPECT_EQ(0, g_p2pState.hosting);
  EXPECT_FALSE(Shown("MERU : You are the new HOST ! (DPN_MSGID_HOST_MIGRATE) "));
}

TEST_F(HandlerTest, PilotsWithoutACallsignSeeEachOther) {
  host().settings.WriteString("Corvalink", "Callsign", "");
  DestroyP2PObjects();
  CreateP2PObjects(0);
  CreatePlayer(42, u"", {}, DPNPLAYER_LOCAL);
  EXPECT_EQ(42u, g_p2pState.session->ownPlayerId);
  void* other = CreatePlayer(7, u"", {}, DPNPLAYER_HOST);
  EXPECT_EQ(0, reinterpret_cast<intptr_t>(other));
  EXPECT_EQ(1, g_p2pState.playerList->Count());
}

// The host says where others reach its session: the name and its own
// address, when hosting and when it took the session over.
TEST_F(HandlerTest, TheHostSaysTheSessionAndTheAddressOthersDial) {
  // The address GetPeerAddress will give for the own player, scripted before the creation message
  // makes the handler ask for it.
  script().players[42] = {u"ABC123", {}, DPNPLAYER_LOCAL, "127.0.0.2", 7463};
  CreatePlayer(42, u"ABC123", {}, DPNPLAYER_LOCAL);
  EXPECT_FALSE(Shown("MERU : session ABC123_Fly!2: others search or dial 127.0.0.2:7463"))
      << "a joiner says nothing";
  // From here on this side hosts, and the same creation message that was silent for a joiner must
  // now give the line.
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  CreatePlayer(42, u"ABC123", {}, DPNPLAYER_LOCAL);
  EXPECT_EQ("MERU : session ABC123_Fly!2: others search or dial 127.0.0.2:7463", LastHistoryLine());
  // Bound to every address, after taking over on the joiners' port.
  script().players[42].host = "0.0.0.0";
  script().players[42].port = 7464;
  DPNMSG_HOST_MIGRATE mine{sizeof mine, 42, nullptr};
  Handle(DPN_MSGID_HOST_MIGRATE, &mine);
  EXPECT_EQ(
      "MERU : session ABC123_Fly!2: others search or dial port 7464 of any address of this "
      "computer",
      LastHistoryLine());
}

TEST_F(HandlerTest, MigrationToAnotherPlayerOnlyWritesTheLine) {
  CreatePlayer(42, u"ABC123", {}, DPNPLAYER_LOCAL);
  DPNMSG_HOST_MIGRATE other{sizeof other, 7, nullptr};
  Handle(DPN_MSGID_HOST_MIGRATE, &other);
  EXPECT_EQ("MERU : HOST MIGRATION, it's not for you this time ;-) (DPN_MSGID_HOST_MIGRATE) ",
            LastHistoryLine());
  EXPECT_EQ(0, g_p2pState.hosting);
  OpenSessionWindow();
  DPNMSG_HOST_MIGRATE mine{sizeof mine, 42, nullptr};
  Handle(DPN_MSGID_HOST_MIGRATE, &mine);
  EXPECT_TRUE(Shown("MERU : You are the new HOST ! (DPN_MSGID_HOST_MIGRATE) "));
  EXPECT_EQ(1, g_p2pState.hosting);
  char status[64] = "";
  host().windows.GetText(FourCC("cvPS"), FourCC("stLb"), status, sizeof status);
  EXPECT_STREQ("* Hosting * (migration)", status);
}

TEST_F(HandlerTest, APeerWhoseCreationFailedIsNotTakenForTheFirstSlot) {
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  void* first = CreatePlayer(5, u"PEER01", PeerData("C172.cvx", {1000, 1000, 1000}));
  ASSERT_EQ(0, reinterpret_cast<intptr_t>(first));
  // No info can be had of player 6: its creation fails.
  DPNMSG_CREATE_PLAYER m{sizeof m, 6, nullptr};
  Handle(DPN_MSGID_CREATE_PLAYER, &m);
  EXPECT_EQ(kNoSlot, reinterpret_cast<intptr_t>(m.pvPlayerContext));
  Receive(m.pvPlayerContext, PositionMsg(9000, {1000, 1000, 1000}));
  EXPECT_EQ(0, g_p2pState.playerList->Slot(0)->positionReceived);
  DPNMSG_DESTROY_PLAYER gone{sizeof gone, 6, m.pvPlayerContext, 1};
  Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
  EXPECT_EQ(0, g_p2pState.playerList->Slot(0)->left);
}

TEST_F(HandlerTest, GetPeerInfoIsAskedAgainWhileThePlayerConnects) {
  script().players[5].connectingAnswers = 3;
  void* context = CreatePlayer(5, u"PEER01");
  EXPECT_EQ(0, reinterpret_cast<intptr_t>(context));
  EXPECT_EQ(1, g_p2pState.playerList->Count());
}

TEST_F(HandlerTest, ALongPeerNameIsCutToThirteen) {
  CreatePlayer(5, u"ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ("ABCDEFGHIJKLM", PeerCallsign(*g_p2pState.playerList->Slot(0)->peerInfo));
}

TEST_F(HandlerTest, ASuccessfulConnectionActivatesAndAFailedOneSaysWhy) {
  OpenSessionWindow();
  struct Case {
    HRESULT code;
    const char* line;
  } cases[] = {
      {DPNERR_HOSTREJECTEDCONNECTION,
       "MERU : Connection to distant HOST FAILED: the host refused it"},
      {DPNERR_SESSIONFULL, "MERU : Connection to distant HOST FAILED: the session is full"},
      {DPNERR_TIMEDOUT, "MERU : Connection to distant HOST FAILED: no answer"},
      {E_FAIL, "MERU : Connection to distant HOST FAILED: DirectPlay error"},
  };
  for (const Case& c : cases) {
    DPNMSG_CONNECT_COMPLETE failed{};
    failed.hResultCode = c.code;
    Handle(DPN_MSGID_CONNECT_COMPLETE, &failed);
    EXPECT_EQ(c.line, LastHistoryLine());
    EXPECT_FALSE(P2PSessionActive());
  }
  DPNMSG_CONNECT_COMPLETE ok{};
  Handle(DPN_MSGID_CONNECT_COMPLETE, &ok);
  Idle(0.01f);  // the host thread activates the session
  EXPECT_TRUE(P2PSessionActive());
  EXPECT_TRUE(Shown("MERU : Connection to distant HOST SUCCEEDED"));
  char status[64] = "";
  host().windows.GetText(FourCC("cvPS"), FourCC("stLb"), status, sizeof status);
  EXPECT_STREQ("* Connected to Host session *", status);
  // The session's end clears the active flag; the peers go at the next
  // idle call, on the host thread.
  CreatePlayer(5, u"PEER01");
  DPNMSG_TERMINATE_SESSION end{};
  Handle(DPN_MSGID_TERMINATE_SESSION, &end);
  EXPECT_FALSE(P2PSessionActive());
  Idle(0.01f);
  EXPECT_EQ(0, g_p2pState.playerList->Count());
}

// A connection completed and a session found on a handler worker: the
// voice objects, the sound and the window are the host thread's, at its
// next idle call, not the worker's.
TEST_F(HandlerTest, ConnectionsAndFoundSessionsOnWorkersWaitForTheHost) {
  OpenSessionWindow();
  PersonalAlert();  // the first one loads the sound; each later one plays it
  const size_t sounds = Outputs(flyhost::OutputEvent::Kind::Sound).size();
  std::thread worker([&] {
    DPNMSG_CONNECT_COMPLETE ok{};
    Handle(DPN_MSGID_CONNECT_COMPLETE, &ok);
    WCHAR name[] = u"ABC123_Fly!2";
    SearchAnswer({7, 0, 0, {}}, name);
  });
  worker.join();
  EXPECT_TRUE(Shown("MERU : Connection to distant HOST SUCCEEDED"));
  EXPECT_FALSE(P2PSessionActive()) << "activated on the worker";
  EXPECT_EQ(sounds, Outputs(flyhost::OutputEvent::Kind::Sound).size()) << "alerted on the worker";
  Idle(0.01f);
  EXPECT_TRUE(P2PSessionActive());
  EXPECT_EQ(sounds + 1, Outputs(flyhost::OutputEvent::Kind::Sound).size()) << "one alert for both";
  Idle(0.01f);
  EXPECT_EQ(sounds + 1, Outputs(flyhost::OutputEvent::Kind::Sound).size()) << "taken once";
}

}  // namespace
}  // namespace p2ptest
