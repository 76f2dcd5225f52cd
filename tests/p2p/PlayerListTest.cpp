// Peers as traffic: slots, the rhythm rule of the position messages,
// leaving, taking over a listed pilot, the published block, sending.
#include <cmath>
#include <cstring>
#include <limits>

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
    g_pDPPlayerList->DLLIdleWhatsNew();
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
  EXPECT_EQ(0, g_pDPPlayerList->aircraftPending);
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
  EXPECT_EQ(50, g_pDPPlayerList->Count());
  EXPECT_EQ(0, g_pDPPlayerList->AddPeer(new DPPeerInfo, u"", 0));
  EXPECT_EQ(50, g_pDPPlayerList->Count());
  // Through the handler the 51st gets a context no slot has.
  void* context = CreatePlayer(51, u"LATE51");
  EXPECT_EQ(kNoSlot, reinterpret_cast<intptr_t>(context));
  EXPECT_EQ(50, g_pDPPlayerList->Count());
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
  CDPPlayer* slot = g_pDPPlayerList->Slot(0);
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
  CDPPlayer* slot = g_pDPPlayerList->Slot(0);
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
  g_pDPPlayerList->DLLIdleWhatsNew();
  moved.lat += 0.01 * 3600;
  Receive(peer, PositionMsg(2000, moved));
  SetTick(2000);
  g_pDPPlayerList->DLLIdleWhatsNew();
  EXPECT_DOUBLE_EQ(moved.lat, LatOf("PEER01"));
  EXPECT_DOUBLE_EQ(moved.lon, Traffic("PEER01")->position.lon);
}

TEST_F(PlayerListTest, ALeftPeerWithAPendingPositionGoesOneIdleCallLater) {
  void* peer = Join(5, u"PEER01");
  Receive(peer, PositionMsg(5000, kStart));
  DPNMSG_DESTROY_PLAYER gone{sizeof gone, 5, peer, DPNDESTROYPLAYERREASON_NORMAL};
  Handle(DPN_MSGID_DESTROY_PLAYER, &gone);
  g_pDPPlayerList->DLLIdleWhatsNew();
  EXPECT_EQ(1, g_pDPPlayerList->Count());
  EXPECT_NE(nullptr, Traffic("PEER01"));
  g_pDPPlayerList->DLLIdleWhatsNew();
  EXPECT_EQ(0, g_pDPPlayerList->Count());
  EXPECT_EQ(nullptr, Traffic("PEER01"));
  EXPECT_EQ(nullptr, g_pilotList.Find("PEER01"));
  EXPECT_EQ("MERU : Pilot PEER01 QUIT the session", LastHistoryLine());
}

TEST_F(PlayerListTest, AListedNetworkPilotIsTakenOverSilently) {
  CPilot* network = g_pilotList.Add(new CPilot("PEER01", 8));
  ASSERT_NE(nullptr, network);
  size_t lines = History().size();
  CreatePlayer(5, u"PEER01", PeerData("C172.cvx", kStart));
  EXPECT_EQ(network, g_pDPPlayerList->Slot(0)->aircraft);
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
  g_pDPPlayerList->DLLIdleWhatsNew();
  EXPECT_EQ("MERU : Pilot PEER01 changed his aircraft", LastHistoryLine());
  ASSERT_NE(nullptr, Traffic("PEER01"));
  EXPECT_NE(std::string::npos, Traffic("PEER01")->model.find("B738"));
}

TEST_F(PlayerListTest, SendPositionGoesToAllUnguaranteedWithTheTimeout) {
  g_pDPlaySession->SendPosition();
  EXPECT_EQ(0, recorded().sends) << "nobody to send to";
  Join(5, u"PEER01");
  SetTick(123456);
  g_pDPlaySession->SendPosition();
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
    g_pDPlaySession->SendPosition();
    EXPECT_EQ(c.line, LastHistoryLine());
  }
}

}  // namespace
}  // namespace p2ptest
