// Peers as traffic: slots, the rhythm rule of the position messages,
// leaving, taking over a listed pilot, the published block, sending.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "p2p/DPlaySession.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "tests/p2p/FakeDPlay.h"
#include "traffic/PilotList.h"

namespace p2ptest {
namespace {

constexpr SPosition kStart{50.0 * 3600, 8.5 * 3600, 3000};

class PlayerListTest : public P2PFixture {
 protected:
  void SetUp() override {
    P2PFixture::SetUp();
    OpenMain();
    Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  }
  // A peer with its aircraft built.
  void* Join(DPNID id, const std::u16string& name) {
    void* context = CreatePlayer(id, name, PeerData("C172.cvx", kStart));
    P2PLock();
    P2PCreateNewPlayerAircraft();
    P2PUnlock();
    return context;
  }
  const flyhost::TrafficObject* Traffic(const char* callsign) {
    static flyhost::TrafficObject copy;
    for (const auto& t : host().world.Traffic())
      if (t.name == callsign) {
        copy = t;
        return &copy;
      }
    return nullptr;
  }
  double LatOf(const char* callsign) { return Traffic(callsign)->position.lat; }
  // The message sent at senderTime, processed at localTime.
  void Deliver(void* context, uint32_t senderTime, uint32_t localTime, double lat) {
    Receive(context, PositionMsg(senderTime, {lat, kStart.lon, kStart.alt}));
    SetTick(localTime);
    g_p2pState.playerList->DLLIdleWhatsNew();
  }
};

TEST_F(PlayerListTest, AJoinedPeerIsTrafficWithItsModelAndMessage) {
  void* context = Join(5, u"PEER01");
  EXPECT_EQ(0, reinterpret_cast<intptr_t>(context));
  ASSERT_NE(nullptr, Traffic("PEER01"));
  EXPECT_EQ("MERU : Pilot PEER01 joined the session", LastHistoryLine());
  CPilot* pilot = g_pilotList.Find("PEER01");
  ASSERT_NE(nullptr, pilot);
  EXPECT_EQ(0, pilot->peerId);
  EXPECT_EQ(0, g_p2pState.playerList->aircraftPending);
  // The players view: name and address.
  char cell[128] = "";
  OpenSessionWindow();
  host().windows.ListGetCell(FourCC("cvPS"), FourCC("plaL"), 0, 0, cell, sizeof cell);
  EXPECT_STREQ("PEER01", cell);
  host().windows.ListGetCell(FourCC("cvPS"), FourCC("plaL"), 0, 1, cell, sizeof cell);
  EXPECT_STREQ("127.0.0.9:7464", cell);
}

TEST_F(PlayerListTest, FiftySlotsFullLeaveTheListUnchanged) {
  for (DPNID id = 1; id <= 50; ++id) {
    std::u16string name = u"P" + std::u16string(1, char16_t(u'A' + id / 26)) +
                          std::u16string(1, char16_t(u'A' + id % 26));
    EXPECT_EQ(intptr_t(id - 1), reinterpret_cast<intptr_t>(CreatePlayer(id, name)));
  }
  EXPECT_EQ(50, g_p2pState.playerList->Count());
  EXPECT_EQ(0, g_p2pState.playerList->AddPeer(new DPPeerInfo, u"", 0));
  EXPECT_EQ(50, g_p2pState.playerList->Count());
  // Through the handler the 51st gets a context no slot has.
  void* context = CreatePlayer(51, u"LATE51");
  EXPECT_EQ(kNoSlot, reinterpret_cast<intptr_t>(context));
  EXPECT_EQ(50, g_p2pState.playerList->Count());
}

TEST_F(PlayerListTest, OnlyMessagesWithTheSendersRhythmMoveTheAircraft) {
  void* peer = Join(5, u"PEER01");
  // The first message sets the reference (tick counts of two computers).
  Deliver(peer, 1000, 500000, kStart.lat + 1);
  EXPECT_DOUBLE_EQ(kStart.lat, LatOf("PEER01"));
  struct Step {
    uint32_t senderDelta, localDelta;
    bool moves;
  } steps[] = {
      {150, 150, true},   // regular
      {150, 200, false},  // late: ratio 1.33
      {150, 150, true},   // the next regular one moves again
      {150, 105, false},  // exactly 0.7: bunched
      {150, 150, true},
  };
  uint32_t sender = 1000, local = 500000;
  double lat = kStart.lat + 1;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    sender += s.senderDelta;
    local += s.localDelta;
    lat += 1;
    double before = LatOf("PEER01");
    Deliver(peer, sender, local, lat);
    if (s.moves)
      EXPECT_DOUBLE_EQ(lat, LatOf("PEER01")) << "step " << i;
    else
      EXPECT_DOUBLE_EQ(before, LatOf("PEER01")) << "step " << i;
  }
  // 1.3 × 150 = 195 exactly: not strictly below, so it does not move.
  double before = LatOf("PEER01");
  Deliver(peer, sender + 150, local + 195, lat + 1);
  EXPECT_DOUBLE_EQ(before, LatOf("PEER01"));
}

TEST_F(PlayerListTest, OlderAndOddSizedMessagesAreIgnored) {
  void* peer = Join(5, u"PEER01");
  Deliver(peer, 1000, 1000, kStart.lat);
  CDPPlayer* slot = g_p2pState.playerList->Slot(0);
  struct Case {
    size_t size;
    uint32_t senderTime;
    bool taken;
  } cases[] = {{3, 2000, false}, {81, 2000, false}, {80, 1000, false},
               {80, 999, false}, {4, 2000, true},   {80, 2001, true}};
  for (const Case& c : cases) {
    slot->positionReceived = 0;
    std::vector<uint8_t> m = PositionMsg(c.senderTime, kStart);
    m.resize(c.size, 0);
    Receive(peer, m);
    EXPECT_EQ(c.taken ? 1 : 0, slot->positionReceived) << c.size << " bytes, time " << c.senderTime;
  }
}

TEST_F(PlayerListTest, ImpossiblePositionMessagesAreDropped) {
  void* peer = Join(5, u"PEER01");
  Deliver(peer, 1000, 1000, kStart.lat);
  CDPPlayer* slot = g_p2pState.playerList->Slot(0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    size_t offset;
    double value;
  } cases[] = {
      {"latitude NaN", 56, nan},       {"latitude beyond the pole", 56, 91.0 * 3600},
      {"longitude infinite", 64, inf}, {"altitude in space", 72, 1e9},
      {"orientation NaN", 8, nan},     {"motion infinite", 32, -inf},
  };
  uint32_t t = 2000;
  for (const Case& c : cases) {
    std::vector<uint8_t> m = PositionMsg(t++, kStart);
    std::memcpy(m.data() + c.offset, &c.value, sizeof c.value);
    Receive(peer, m);
    EXPECT_EQ(0, slot->positionReceived) << c.what;
  }
  Receive(peer, PositionMsg(t, kStart));
  EXPECT_EQ(1, slot->positionReceived) << "a sound one still passes";
}

// The host gives longitudes from 0 to 360°: a peer west of Greenwich is
// built and moved like any other.
TEST_F(PlayerListTest, APeerWestOfGreenwichIsBuiltAndMoved) {
  const SPosition kennedy{40.64 * 3600, 286.22 * 3600, 13};
  void* peer = CreatePlayer(5, u"PEER01", PeerData("C172.cvx", kennedy));
  P2PLock();
  P2PCreateNewPlayerAircraft();
  P2PUnlock();
  ASSERT_NE(nullptr, Traffic("PEER01")) << "built at KJFK";
  EXPECT_DOUBLE_EQ(kennedy.lon, Traffic("PEER01")->position.lon);
  SPosition moved = kennedy;
  moved.lon -= 0.1 * 3600;
  Receive(peer, PositionMsg(1000, moved));
  SetTick(1000);
  g_p2pState.playerList->DLLIdleWhatsNew();
  moved.lat += 0.01 * 3600;
  Receive(peer, PositionMsg(2000, moved));
  SetTick(2000);
  g_p2pState.playerList->DLLIdleWhatsNew();
  EXPECT_DOUBLE_EQ(moved.lat, LatOf("PEER01"));
  EXPECT_DOUBLE_EQ(moved.lon, Traffic("PEER01")->position.lon);
}

// Two peers of one callsign would share one aircraft, and the first to
// leave would delete it under the other: the second waits for its own.
TEST_F(PlayerListTest, ASecondPeerOfACallsignInUseWaitsForItsOwnAircraft) {
  struct Case {
    const char* what;
    bool firstBuilt;  // the first peer's aircraft exists when the second comes
  } cases[] = {{"after the first is built", true}, {"while the first waits", false}};
  DPNID id = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* first = c.firstBuilt ? Join(id, u"TWIN01")
                               : CreatePlayer(id, u"TWIN01", PeerData("C172.cvx", kStart));
    DPNID firstId = id++;
    void* second = CreatePlayer(id++, u"TWIN01", PeerData("C172.cvx", kStart));
    EXPECT_EQ(
        "MERU : Pilot TWIN01 is already in the session: the second peer of this callsign shows "
        "when the first leaves",
        LastHistoryLine());
    CDPPlayer* secondSlot = g_p2pState.playerList->Slot(reinterpret_cast<intptr_t>(second));
    ASSERT_NE(nullptr, secondSlot);
    P2PLock();
    P2PCreateNewPlayerAircraft();
    P2PUnlock();
    EXPECT_EQ(nullptr, secondSlot->aircraft);
    EXPECT_EQ(1u, host().world.Traffic().size());
    // The second's positions move nothing while it has no aircraft.
    Deliver(second, 1000, 1000, kStart.lat + 1);
    Deliver(second, 1150, 1150, kStart.lat + 1);
    EXPECT_DOUBLE_EQ(kStart.lat, LatOf("TWIN01"));
    // The first leaves; the second gets an aircraft of its own and moves it.
    DPNMSG_DESTROY_PLAYER gone{sizeof gone, firstId, first, DPNDESTROYPLAYERREASON_NORMAL};
    Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
    g_p2pState.playerList->DLLIdleWhatsNew();
    EXPECT_EQ("MERU : Pilot TWIN01 QUIT the session", LastHistoryLine());
    P2PLock();
    P2PCreateNewPlayerAircraft();
    P2PUnlock();
    EXPECT_EQ("MERU : Pilot TWIN01 joined the session", LastHistoryLine());
    ASSERT_NE(nullptr, secondSlot->aircraft);
    EXPECT_EQ(reinterpret_cast<intptr_t>(second), secondSlot->aircraft->peerId);
    Deliver(second, 1300, 1300, kStart.lat + 2);
    Deliver(second, 1450, 1450, kStart.lat + 3);
    EXPECT_DOUBLE_EQ(kStart.lat + 3, LatOf("TWIN01"));
    // And it leaves too: nothing of either is left.
    DPNMSG_DESTROY_PLAYER also{sizeof also, id - 1, second, DPNDESTROYPLAYERREASON_NORMAL};
    Handle(DPN_MSGID_DESTROY_PLAYER, &also);
    g_p2pState.playerList->DLLIdleWhatsNew();
    EXPECT_EQ(0, g_p2pState.playerList->Count());
    EXPECT_EQ(0u, host().world.Traffic().size());
    EXPECT_EQ(nullptr, g_pilotList.Find("TWIN01"));
  }
}

// A peer that leaves and joins at once: its new slot comes while the old
// one, marked left, still holds the aircraft. The new slot gets its own.
TEST_F(PlayerListTest, APeerBackBeforeItsOldSlotWentGetsItsOwnAircraft) {
  void* old = Join(5, u"TWIN01");
  DPNMSG_DESTROY_PLAYER gone{sizeof gone, 5, old, DPNDESTROYPLAYERREASON_NORMAL};
  Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
  void* back = CreatePlayer(6, u"TWIN01", PeerData("C172.cvx", kStart));
  ASSERT_EQ(1, reinterpret_cast<intptr_t>(back));
  EXPECT_EQ(nullptr, g_p2pState.playerList->Slot(1)->aircraft) << "not the leaving slot's";
  P2PCreateNewPlayerAircraft();
  g_p2pState.playerList->DLLIdleWhatsNew();  // the old slot goes
  EXPECT_EQ("MERU : Pilot TWIN01 QUIT the session", LastHistoryLine());
  EXPECT_TRUE(P2PAircraftPending());
  P2PCreateNewPlayerAircraft();
  EXPECT_EQ("MERU : Pilot TWIN01 joined the session", LastHistoryLine());
  CPilot* pilot = g_p2pState.playerList->Slot(1)->aircraft;
  ASSERT_NE(nullptr, pilot);
  EXPECT_EQ(1, pilot->peerId);
  Deliver(back, 1000, 1000, kStart.lat + 1);
  Deliver(back, 1150, 1150, kStart.lat + 2);
  EXPECT_DOUBLE_EQ(kStart.lat + 2, LatOf("TWIN01"));
}

TEST_F(PlayerListTest, ALeftPeerWithAPendingPositionGoesOneIdleCallLater) {
  void* peer = Join(5, u"PEER01");
  Receive(peer, PositionMsg(5000, kStart));
  DPNMSG_DESTROY_PLAYER gone{sizeof gone, 5, peer, DPNDESTROYPLAYERREASON_NORMAL};
  Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
  g_p2pState.playerList->DLLIdleWhatsNew();
  EXPECT_EQ(1, g_p2pState.playerList->Count());
  EXPECT_NE(nullptr, Traffic("PEER01"));
  g_p2pState.playerList->DLLIdleWhatsNew();
  EXPECT_EQ(0, g_p2pState.playerList->Count());
  EXPECT_EQ(nullptr, Traffic("PEER01"));
  EXPECT_EQ(nullptr, g_pilotList.Find("PEER01"));
  EXPECT_EQ("MERU : Pilot PEER01 QUIT the session", LastHistoryLine());
}

TEST_F(PlayerListTest, AListedNetworkPilotIsTakenOverSilently) {
  CPilot* network = g_pilotList.Add(new CPilot("PEER01", 8));
  ASSERT_NE(nullptr, network);
  size_t lines = History().size();
  CreatePlayer(5, u"PEER01", PeerData("C172.cvx", kStart));
  EXPECT_EQ(network, g_p2pState.playerList->Slot(0)->aircraft);
  EXPECT_EQ(0, network->peerId);
  EXPECT_FALSE(P2PAircraftPending());
  P2PCreateNewPlayerAircraft();
  EXPECT_EQ(lines, History().size()) << "no joined line";
  g_pilotList.Clear(false);
  EXPECT_EQ(network, g_pilotList.Find("PEER01")) << "now a peer aircraft";
}

TEST_F(PlayerListTest, ThePublishedModelIsDotCvxBeforeAnyChoice) {
  ASSERT_EQ(48u, recorded().infoData.size());
  EXPECT_STREQ(".cvx", reinterpret_cast<const char*>(recorded().infoData.data()));
  SPosition at{};
  std::memcpy(&at, recorded().infoData.data() + 24, sizeof at);
  EXPECT_DOUBLE_EQ(host().world.User().position.lat, at.lat);
}

TEST_F(PlayerListTest, AnAircraftChangeRebuildsTheAircraft) {
  void* peer = Join(5, u"PEER01");
  script().players[5].data = PeerData("B738.cvx", kStart);
  DPNMSG_PEER_INFO info{sizeof info, 5, peer};
  Handle(DPN_MSGID_PEER_INFO, &info);
  g_p2pState.playerList->DLLIdleWhatsNew();
  EXPECT_EQ("MERU : Pilot PEER01 changed his aircraft", LastHistoryLine());
  ASSERT_NE(nullptr, Traffic("PEER01"));
  EXPECT_NE(std::string::npos, Traffic("PEER01")->model.find("B738"));
}

// The handlers walk the slots with the list's cursor; sending must not
// move it under them.
TEST_F(PlayerListTest, SendPositionLeavesTheCursorAlone) {
  Join(5, u"PEER01");
  Join(6, u"PEER02");
  Join(7, u"PEER03");
  OpenSessionWindow();  // sending then asks for the first peer's queue
  P2PLock();
  ASSERT_EQ(g_p2pState.playerList->Slot(0), g_p2pState.playerList->First());
  ASSERT_EQ(g_p2pState.playerList->Slot(1), g_p2pState.playerList->Next());
  P2PUnlock();
  g_p2pState.session->SendPosition();
  EXPECT_EQ(1, recorded().sends);
  EXPECT_EQ(g_p2pState.playerList->Slot(2), g_p2pState.playerList->Next());
}

// The session's end comes on a DirectPlay thread; the aircraft are
// destroyed on the host thread, at the next idle call.
TEST_F(PlayerListTest, TheSessionsEndDestroysTheAircraftOnTheHostThread) {
  Join(5, u"PEER01");
  Join(6, u"PEER02");
  std::thread directPlay([this] {
    DPNMSG_TERMINATE_SESSION end{};
    Handle(DPN_MSGID_TERMINATE_SESSION, &end);
  });
  directPlay.join();
  EXPECT_FALSE(P2PSessionActive());
  EXPECT_EQ(2u, host().world.Traffic().size()) << "nothing destroyed off the host thread";
  Idle(0.01f);
  EXPECT_EQ(0u, host().world.Traffic().size());
  EXPECT_EQ(0, g_p2pState.playerList->Count());
  EXPECT_EQ(nullptr, g_pilotList.Find("PEER01"));
  // A new session never loses its first peer to the old one's end.
  Event(FourCC("cvMN"), FourCC("mP2P"), FourCC("slct"), FourCC("hSes"));
  Join(8, u"PEER03");
  Idle(0.01f);
  EXPECT_NE(nullptr, Traffic("PEER03"));
}

// Sending and the session's end at once, as DirectPlay's threads do it:
// no slot is read while another thread frees it (ASan shows it).
TEST_F(PlayerListTest, SendingWhileSessionsEndAndPeersComeStaysSound) {
  OpenSessionWindow();
  std::atomic<bool> done{false};
  std::thread directPlay([this, &done] {
    for (DPNID id = 100; id < 600; ++id) {
      CreatePlayer(id, u"PEER" + std::u16string(1, char16_t(u'A' + id % 20)),
                   PeerData("C172.cvx", kStart));
      if (id % 3 == 0 || id == 599) {
        DPNMSG_TERMINATE_SESSION end{};
        Handle(DPN_MSGID_TERMINATE_SESSION, &end);
      }
    }
    done = true;
  });
  while (!done) {
    g_p2pState.session->SendPosition();
    g_p2pState.playerList->DLLIdleWhatsNew();
    // Under the lock, as the idle loop asks it (the handler sets it under the lock).
    P2PLock();
    if (P2PAircraftPending()) P2PCreateNewPlayerAircraft();
    P2PUnlock();
  }
  directPlay.join();
  g_p2pState.playerList->DLLIdleWhatsNew();
  EXPECT_EQ(0, g_p2pState.playerList->Count()) << "the last end came after the last player";
  EXPECT_EQ(0u, host().world.Traffic().size());
}

TEST_F(PlayerListTest, SendPositionGoesToAllUnguaranteedWithTheTimeout) {
  g_p2pState.session->SendPosition();
  EXPECT_EQ(0, recorded().sends) << "nobody to send to";
  Join(5, u"PEER01");
  SetTick(123456);
  g_p2pState.session->SendPosition();
  ASSERT_EQ(80u, recorded().sent.size());
  EXPECT_EQ(DPNID_ALL_PLAYERS_GROUP, recorded().sendTarget);
  EXPECT_EQ(0x22u, recorded().sendFlags);
  EXPECT_EQ(75u, recorded().sendTimeout);
  uint32_t t = 0;
  std::memcpy(&t, recorded().sent.data(), 4);
  EXPECT_EQ(123456u, t);
  SPosition at{};
  std::memcpy(&at, recorded().sent.data() + 56, sizeof at);
  EXPECT_DOUBLE_EQ(host().world.User().position.lon, at.lon);

  struct Case {
    HRESULT code;
    const char* line;
  } cases[] = {{DPNERR_INVALIDPARAM, "g_pDP->SendTo(), DPNERR_INVALIDPARAM"},
               {DPNERR_CONNECTIONLOST, "g_pDP->SendTo(), DPNERR_CONNECTIONLOST"},
               {DPNERR_INVALIDFLAGS, "g_pDP->SendTo(), DPNERR_INVALIDFLAGS"},
               {DPNERR_INVALIDPLAYER, "g_pDP->SendTo(), DPNERR_INVALIDPLAYER"}};
  for (const Case& c : cases) {
    script().sendResult = c.code;
    g_p2pState.session->SendPosition();
    EXPECT_EQ(c.line, LastHistoryLine());
  }
}

}  // namespace
}  // namespace p2ptest
