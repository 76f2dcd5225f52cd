// What a snapshot of the live map holds, taken from the plug-in's state and
// the host's world, and the JSON the page reads of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "atc/ATCList.h"
#include "atc/Radio.h"
#include "map/Snapshot.h"
#include "net/Dispatch.h"
#include "net/Packet.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "platform/Time.h"
#include "atc/TextMessages.h"
#include "ui/CommandLine.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PluginFixture.h"
#include "traffic/ModelMatching.h"
#include "traffic/PilotList.h"
#include "net/Identity.h"

namespace {

class SnapshotTest : public corvatest::PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();
  }
  static void Controller(const std::string& line) {
    std::unique_ptr<CPacket> p{CPacket::FromLine(line.c_str())};
    HandView<&handlePERCENT>(p.get());
  }
};

TEST_F(SnapshotTest, OwnAircraftTrafficPeersControllersAndHistory) {
  // First: the first "%" line tunes COM 1 to UNICOM.
  Controller("%EDDF_TWR:19900:4:50:3:50.03:8.57:0");
  Controller("%EDDM_CTR:32000:4:300:5");  // no position
  host().world.UpdateUser([](flyhost::UserAircraft& u) {
    u.position = {50.25 * 3600, 8.5 * 3600, 3500};
    u.orientation.y = 3.14159265358979 / 2;
    u.speedKnots = 120;
    u.com1 = 121.5f;
    u.transponderCode = 7000;
  });
  auto* pilot = new CPilot("DLH123", 8);
  pilot->position = {50.5 * 3600, 359.0 * 3600, 12000};  // 1 degree west
  pilot->orientation.y = 3.14159265358979;
  pilot->SetGroundSpeed(300);
  std::snprintf(pilot->aircraftType, sizeof pilot->aircraftType, "A320");
  std::snprintf(pilot->model, sizeof pilot->model, "A320.cvx");
  g_pilotList.Add(pilot);
  CPilot* peer = CreatePeerAircraft("PEER01", "B738.cvx", SPosition{50.1 * 3600, 8.6 * 3600, 5000});
  ASSERT_TRUE(peer && peer->HasAircraft());
  peer->SetPeerId(3);
  g_pilotList.Add(peer);
  // The peer's own messages move its aircraft in the world, not its record.
  const SPosition moved{50.2 * 3600, 8.7 * 3600, 5500};
  HostSetObjectPosition(&peer->ref, &moved);
  ShowMessage("<b>bold</b> \"quoted\"");

  MapSnapshot s;
  TakeSnapshot(s);
  ASSERT_TRUE(s.ownKnown);
  EXPECT_NEAR(50.25, s.own.latitude, 1e-9);
  EXPECT_NEAR(8.5, s.own.longitude, 1e-9);
  EXPECT_NEAR(3500, s.own.altitude, 1e-9);
  EXPECT_NEAR(90, s.own.heading, 1e-6);
  EXPECT_NEAR(120, s.own.speed, 0.5);
  EXPECT_FLOAT_EQ(121.5f, s.com1);
  EXPECT_EQ(7000, s.transponderCode);

  ASSERT_EQ(1u, s.pilots.size());
  const MapAircraft& p = s.pilots[0];
  EXPECT_STREQ("DLH123", p.callsign);
  EXPECT_STREQ("A320", p.aircraftType);
  EXPECT_STREQ("A320.cvx", p.model);
  EXPECT_NEAR(-1, p.longitude, 1e-9) << "east of 180 is shown as west";
  EXPECT_NEAR(180, p.heading, 1e-6);
  EXPECT_NEAR(300, p.speed, 0.5);
  ASSERT_EQ(1u, s.peers.size());
  EXPECT_STREQ("PEER01", s.peers[0].callsign);
  EXPECT_STREQ("B738.cvx", s.peers[0].model);
  EXPECT_NEAR(50.2, s.peers[0].latitude, 1e-9);
  EXPECT_NEAR(5500, s.peers[0].altitude, 1e-9);

  ASSERT_EQ(3u, s.controllers.size());  // UNICOM_CTR came with the first
  EXPECT_STREQ("UNICOM_CTR", s.controllers[0].callsign);
  EXPECT_FALSE(s.controllers[0].hasPosition);
  EXPECT_TRUE(s.controllers[1].hasPosition);
  EXPECT_NEAR(8.57, s.controllers[1].longitude, 1e-9);
  EXPECT_EQ(50, s.controllers[1].visualRange);
  EXPECT_FALSE(s.controllers[2].hasPosition);
  EXPECT_EQ("offline", s.connection);
  ASSERT_FALSE(s.history.empty());
  EXPECT_EQ("<b>bold</b> \"quoted\"", s.history.back().text);

  const std::string json = SnapshotJson(s, 7);
  for (const char* part :
       {"{\"serial\":7,", "\"com1\":121.500",
        "[\"DLH123\",\"A320\",\"A320.cvx\",50.500000,-1.000000,180.0,12000,300]",
        "[\"EDDM_CTR\",132.000,300,null,null]",
        "\\u003cb\\u003ebold\\u003c/b\\u003e \\\"quoted\\\"", "\"connection\":\"offline\""})
    EXPECT_NE(std::string::npos, json.find(part)) << part << "\n" << json;
}

TEST_F(SnapshotTest, TheSameStateIsTheSameContentAndAMoveIsNot) {
  auto* fresh = new CPilot("DLH123", 8);
  fresh->position = {50 * 3600, 8 * 3600, 3000};
  // The list hands back the record it keeps: a DLH123 listed before stays, and fresh is gone.
  CPilot* pilot = g_pilotList.Add(fresh);
  ASSERT_NE(nullptr, pilot);
  MapSnapshot a, b;
  TakeSnapshot(a);
  TakeSnapshot(b);
  EXPECT_TRUE(SameContent(a, b));
  // One arc second, 1/3600 of a degree or about 31 metres, already counts as a change.
  pilot->position.lat += 1;
  TakeSnapshot(b);
  EXPECT_FALSE(SameContent(a, b));
  // Takes the first snapshot again so that both hold the move, leaving the new history line as the
  // only difference.
  TakeSnapshot(a);
  ShowMessage("one more line");
  TakeSnapshot(b);
  EXPECT_FALSE(SameContent(a, b)) << "a new history line is news";
}

class TalkSnapshotTest : public corvatest::NetFixture {};

// The map's kept snapshot reads only the records changed since its last
// refresh: after each change it shows what a snapshot taken whole shows, and
// is news exactly when that one differs from the one before.
TEST_F(TalkSnapshotTest, AKeptSnapshotShowsWhatAWholeOneShows) {
  OpenAndChooseAircraft("B738");
  ConnectAs("ABC123");
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  g_pluginState.trafficDistanceLimit = 40;
  CPilot* turned = nullptr;
  const auto turnPeer = [&] {
    turned = g_pilotList.Find("DLH2");
    ASSERT_TRUE(turned && turned->HasAircraft());
    g_pilotList.SetPeerId(turned, 3);
  };
  const auto movePeer = [&] {
    const SPosition moved{48.7 * 3600, 2.4 * 3600, 6000};
    HostSetObjectPosition(&turned->ref, &moved);
  };
  struct Step {
    const char* what;  // a received line, or a step of its own
    std::function<void()> step;
  } steps[] = {
      {"@N:DLH1:1200:1:48.60000:2.25000:3500:120:1024:0", nullptr},
      {"@N:DLH2:1200:1:48.61000:2.26000:4500:220:1024:0", nullptr},
      {"@N:DLH3:1200:1:48.62000:2.27000:5500:320:1024:0", nullptr},
      {"@N:DLH2:1200:1:48.63000:2.28000:4600:230:1024:0", nullptr},  // moves
      {"@N:DLH2:1200:1:48.63000:2.28000:4600:230:1024:0", nullptr},  // stays: no news
      {"@N:DLH3:1200:1:48.62000:2.27000:5500:330:1024:0", nullptr},  // faster
      {"#CVDLH3:ABC123:PI:X:0:1:~B738", nullptr},                    // its type
      {"#DPDLH1:1234567", nullptr},                                  // DLH2, DLH3 move up
      {"@N:DLH3:1200:1:48.65000:2.27000:5500:330:1024:0", nullptr},
      {"turn DLH2 into a peer", turnPeer},
      {"move the peer's aircraft", movePeer},
      {"@N:DLH3:1200:1:48.66000:2.27000:5500:330:1024:0", nullptr},
  };
  CSnapshotKeeper kept;
  MapSnapshot before, whole;
  EXPECT_TRUE(kept.Refresh()) << "the first is news";
  TakeSnapshot(before);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.step)
      s.step();
    else
      Deliver(s.what);
    const bool news = kept.Refresh();
    TakeSnapshot(whole);
    EXPECT_TRUE(SameContent(whole, kept.Current()));
    EXPECT_EQ(!SameContent(whole, before), news);
    before = whole;
  }
  EXPECT_EQ(2u, whole.pilots.size() + whole.peers.size()) << "the steps are seen at all";
  ASSERT_EQ(1u, kept.Current().peers.size());
  EXPECT_NEAR(6000, kept.Current().peers[0].altitude, 1e-9);
  ASSERT_EQ(1u, kept.Current().pilots.size());
  EXPECT_STREQ("B738", kept.Current().pilots[0].aircraftType);
  EXPECT_NEAR(48.66, kept.Current().pilots[0].latitude, 1e-9);
  kept.Reset();
  EXPECT_TRUE(kept.Refresh()) << "the first after a reset is news";
}

// The page tells conversations apart by each line's kind and partner.
TEST_F(TalkSnapshotTest, EachLineKeepsItsKindItsPartnerAndItsTime) {
  platform::SetNowSource([]() -> std::time_t { return 1804136819; });
  ConnectAs("ABC123");
  {
    std::unique_ptr<CPacket> p{CPacket::FromLine("%EDDF_TWR:19900:4:50:3:50.03:8.57:0")};
    HandView<&handlePERCENT>(p.get());  // the first tunes UNICOM, 122.800
  }
  struct Case {
    const char* line;  // a "#TM" line received, or a typed line
    TalkKind kind;
    const char* partner;
    const char* text;
  } cases[] = {
      {"#TMdef456:ABC123:hello", TalkKind::Private, "DEF456", "[PRIVATE <DEF456>] hello"},
      {"#TMSERVER:*:maintenance at noon", TalkKind::Server, "",
       "[BROADCAST <SERVER>] maintenance at noon"},
      {"#TMSERVER:ABC123:Welcome", TalkKind::Server, "", "[SERVER] Welcome"},
      {"#TMEDDF_TWR:@22800:radio check", TalkKind::Radio, "", "EDDF_TWR: radio check"},
      {"#TMEDDF_TWR:@2150:guard", TalkKind::Radio, "", "[ON GUARD] guard"},
      {"#TMX:odd:huh", TalkKind::Server, "", "[???] huh"},
      {".msg def456 see you", TalkKind::Own, "DEF456", "DEF456 <-- see you"},
      {"hello all", TalkKind::Own, "", "ABC123: hello all"},
      {"", TalkKind::Note, "", "a note of the plug-in"},
  };
  for (const Case& c : cases) {
    if (c.line[0] == '#') {
      std::unique_ptr<CPacket> p{CPacket::FromLine(c.line)};
      HandView<&handleTM>(p.get());
    } else if (c.line[0]) {
      ASSERT_TRUE(RunCommandText(c.line));
    } else {
      ShowMessage(c.text);
    }
    MapSnapshot s;
    TakeSnapshot(s);
    ASSERT_FALSE(s.history.empty());
    const HistoryLine& line = s.history.back();
    EXPECT_EQ(c.text, line.text) << c.line;
    EXPECT_EQ(c.kind, line.kind) << c.line;
    EXPECT_EQ(c.partner, line.partner) << c.line;
    EXPECT_EQ(1804136819, line.utc) << c.line;
  }
  MapSnapshot s;
  TakeSnapshot(s);
  const std::string json = SnapshotJson(s, 1);
  EXPECT_NE(std::string::npos,
            json.find("[\"p\",\"DEF456\",1804136819,\"[PRIVATE \\u003cDEF456\\u003e] hello\"]"))
      << json;
  EXPECT_NE(std::string::npos, json.find("\"plan\":null")) << "nothing filed yet";
  platform::SetNowSource(nullptr);
}

}  // namespace
