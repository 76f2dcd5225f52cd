// "@" reports of other pilots: creation with the default model, movement,
// the distance limit and broken lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "atc/Radio.h"
#include "net/Socket.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "tests/support/Limits.h"
#include "tests/support/NetFixture.h"
#include "traffic/PilotList.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Ten fields between colons, from which the tests read back the callsign, the place in degrees,
// the altitude, the speed in knots and the packed attitude. The attitude 1024 means heading 90:
// the heading counts 1024 steps to the circle from bit 2 up, so 1024 / 4 = 256 steps, a quarter
// turn.
constexpr const char* kExample = "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0";
constexpr const char* kFailure = "****> handleAT - Corvalink: Exception caught.";

// Degrees of latitude per nautical mile by the host's distance.
double LatitudePerMile() { return 180.0 / kPi / (20925646.3 * 0.00016458196); }

class PositionUpdatesTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    ConnectAs("ME");
    // The own aircraft stands where kExample reports its pilot, in arc seconds, so that report is
    // at distance 0 and passes the limit of 40. Tests that report from far away must move the
    // aircraft or raise the limit.
    g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
    g_pluginState.trafficDistanceLimit = 40;
  }

  // A report line for a pilot at the given place.
  static std::string Report(const char* callsign, double latDeg, double lonDeg, int alt, int knots,
                            const char* packed = "1024") {
    char line[256];
    // Six decimals of a degree resolve about 0.00006 nautical miles, fine enough for the 0.05 mile
    // step of the distance test.
    std::snprintf(line, sizeof line, "@N:%s:1200:1:%.6f:%.6f:%d:%d:%s:0", callsign, latDeg, lonDeg,
                  alt, knots, packed);
    return line;
  }

  // Returns a copy of the object as it is now, so a test must fetch it again after each report to
  // see the change. Empty when no object has that name.
  std::optional<flyhost::TrafficObject> Traffic(const std::string& name) {
    for (auto& t : host().world.Traffic())
      if (t.name == name) return t;
    return std::nullopt;
  }
};

}  // namespace

TEST_F(PositionUpdatesTest, AFirstReportPlacesTheDefaultAndAsksTheType) {
  size_t from = server().LineCount();
  Deliver(kExample);
  CPilot* pilot = g_pilotList.Find("ABC123");
  ASSERT_NE(nullptr, pilot);
  EXPECT_EQ(-1, pilot->peerId);
  EXPECT_EQ(8, pilot->countdown);
  auto t = Traffic("ABC123");
  ASSERT_TRUE(t);
  EXPECT_EQ("cvmd/C172.cvx", t->model);
  EXPECT_EQ("ABC123", t->label);
  EXPECT_NEAR(174600.0, t->position.lat, 1e-6);
  EXPECT_NEAR(8100.0, t->position.lon, 1e-6);
  EXPECT_EQ(3500.0, t->position.alt);
  EXPECT_NEAR(kPi / 2, t->orientation.y, 1e-6);
  EXPECT_EQ(0.0, t->orientation.x);
  EXPECT_EQ(0.0, t->orientation.z);
  EXPECT_EQ(t->orientation.y, pilot->orientation.y);
  std::string line;
  ASSERT_TRUE(server().WaitForLine("#CV", 5000, &line, from));
  EXPECT_EQ("#CVME:ABC123:PIR", line);
  auto notices = Outputs(flyhost::OutputEvent::Kind::Notice);
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(std::string::npos, notices.back().find("Added: ABC123"));
}

TEST_F(PositionUpdatesTest, NextReportsMoveWithVelocityOrSpeed) {
  g_pluginState.altitudeCorrection = 250;
  Deliver(kExample);
  EXPECT_EQ(3500.0, Traffic("ABC123")->position.alt) << "no correction on the first position";

  Deliver(kExample);
  CPilot* pilot = g_pilotList.Find("ABC123");
  ASSERT_NE(nullptr, pilot);
  // 120 knots are about 202.5 feet per second, and the fraction is cut off.
  EXPECT_EQ(202, pilot->speed);
  // The first position was kept uncorrected, so the correction of 250 ft on the second one counts
  // as a climb in the velocity below.
  EXPECT_EQ(3500.0, pilot->previousPosition.alt);
  auto t = Traffic("ABC123");
  ASSERT_TRUE(t);
  EXPECT_EQ(3750.0, t->position.alt);
  // x points east: at heading 90 the whole speed lies in x and nothing is left for z.
  EXPECT_NEAR(202.0, t->velocity.x, 1e-3);
  EXPECT_NEAR(50.0, t->velocity.y, 1e-9);  // 0.2 x the 250 ft climb
  EXPECT_NEAR(0.0, t->velocity.z, 1e-3);
  EXPECT_EQ(0.0f, t->speed);
  EXPECT_EQ(1, g_pilotList.Count());
  EXPECT_EQ(1u, host().world.Traffic().size());

  // Slow: the speed alone; heading 180 now.
  Deliver(Report("ABC123", 48.5, 2.25, 3500, 3, "2048").c_str());
  t = Traffic("ABC123");
  // 3 knots are 5.06 feet per second, cut to 5. A slow report sets only the speed, so the object
  // still holds the velocity of the report before.
  EXPECT_EQ(5.0f, t->speed);
  EXPECT_NEAR(202.0, t->velocity.x, 1e-3) << "no new velocity";
  EXPECT_NEAR(kPi, t->orientation.y, 1e-6);

  // A pilot fast again flies along its heading (south).
  Deliver(Report("ABC123", 48.5, 2.25, 3500, 200, "2048").c_str());
  t = Traffic("ABC123");
  // 200 knots are about 337.6 feet per second, cut to 337. z counts north as positive, so flying
  // south makes it negative.
  EXPECT_NEAR(-337.0, t->velocity.z, 1e-3);
  // The slow report was raised to 3750 ft too, so there is no climb between the last two
  // positions.
  EXPECT_NEAR(0.0, t->velocity.y, 1e-9);
}

TEST_F(PositionUpdatesTest, OwnCallsignAndBrokenLines) {
  struct Case {
    std::string line;
    bool failureLine;
  } cases[] = {
      {"@N:ME:1200:1:48.5:2.25:3500:120:1024:0", false},
      {"@N:ME:1200", false},  // the own callsign is seen before the rest is read
      {"@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024", true},  // nine fields
      {"@N:ABC123", true},
      {"@", true},
      {"@N:ABC123:1200:1:1e999:2.25:3500:120:1024:0", true},  // no place on earth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The history grows from row to row, so it is counted afresh: a broken line must add exactly
    // one line, a report under the own callsign none.
    size_t before = History().size();
    Deliver(c.line.c_str());
    EXPECT_EQ(0, g_pilotList.Count());
    EXPECT_TRUE(host().world.Traffic().empty());
    if (c.failureLine) {
      EXPECT_EQ(kFailure, LastHistoryLine());
      EXPECT_EQ(before + 1, History().size());
    } else {
      EXPECT_EQ(before, History().size());
    }
  }
  // Nothing but the login went to the server.
  Deliver("$PIABC123:ME:1");  // a marker answered in order behind anything queued
  std::string line;
  ASSERT_TRUE(server().WaitForLine("$PO", 5000, &line));
  // rfind with position 0 gives 0 only for a line that begins with "#CV", so this proves that no
  // row led to a type request.
  for (auto& sent : server().Lines()) EXPECT_NE(0u, sent.rfind("#CV", 0)) << sent;
}

TEST_F(PositionUpdatesTest, NumbersAreDecimalTextAndTheAttitudeLow32Bits) {
  Deliver(Report("MINUS1", 48.5, 2.25, 3500, 0, "-1").c_str());
  Deliver(Report("ALLONE", 48.5, 2.25, 3500, 0, "4294967295").c_str());
  Deliver("@N:SPACED:1200:1:  48.5xyz: +2.25:3500ft:12kt: 1024 :0");
  CPilot* a = g_pilotList.Find("MINUS1");
  CPilot* b = g_pilotList.Find("ALLONE");
  ASSERT_TRUE(a && b);
  // 1023 steps: pitch and bank wrapped to just below zero, heading just below 360.
  EXPECT_NEAR(-0.3515625 * kPi / 180, a->orientation.x, 1e-6);
  EXPECT_NEAR(-0.3515625 * kPi / 180, a->orientation.z, 1e-6);
  EXPECT_NEAR(359.6484375 * kPi / 180, a->orientation.y, 1e-6);
  EXPECT_EQ(a->orientation.x, b->orientation.x);
  EXPECT_EQ(a->orientation.y, b->orientation.y);
  EXPECT_EQ(a->orientation.z, b->orientation.z);

  CPilot* spaced = g_pilotList.Find("SPACED");
  ASSERT_NE(nullptr, spaced);
  EXPECT_NEAR(48.5 * 3600, spaced->position.lat, 1e-6);
  EXPECT_NEAR(2.25 * 3600, spaced->position.lon, 1e-6);
  EXPECT_EQ(3500.0, spaced->position.alt);
  EXPECT_NEAR(kPi / 2, spaced->orientation.y, 1e-6);

  // Hexadecimal and words are no numbers: 0.
  g_flyParameters.position = {0, 0, 0};
  Deliver("@N:HEX:1200:1:0x30:nan:inf:0x10:0x400:0");
  CPilot* hex = g_pilotList.Find("HEX");
  ASSERT_NE(nullptr, hex);
  EXPECT_EQ(0.0, hex->position.lat);
  EXPECT_EQ(0.0, hex->position.lon);
  EXPECT_EQ(0.0, hex->position.alt);
}

TEST_F(PositionUpdatesTest, DistanceLimitDropsFarPilots) {
  double perMile = LatitudePerMile();
  // Near, listed; then reported at 40.5 NM: removed.
  Deliver(Report("NEAR", 48.5 + 39.5 * perMile, 2.25, 3500, 120).c_str());
  ASSERT_NE(nullptr, g_pilotList.Find("NEAR"));
  // Dropping a listed pilot must take its host object along, or an aircraft without a record would
  // stay in the world.
  Deliver(Report("NEAR", 48.5 + 40.5 * perMile, 2.25, 3500, 120).c_str());
  EXPECT_EQ(nullptr, g_pilotList.Find("NEAR"));
  EXPECT_FALSE(Traffic("NEAR"));
  // Far and unknown: ignored.
  Deliver(Report("FAR", 48.5 - 40.5 * perMile, 2.25, 3500, 120).c_str());
  EXPECT_EQ(0, g_pilotList.Count());

  // Limit 0: only a pilot right here is shown.
  g_pluginState.trafficDistanceLimit = 0;
  // Distance 0 passes a limit of 0, so the limit itself still counts as near. The 1500 ft between
  // the two altitudes play no part.
  Deliver(Report("HERE", 48.5, 2.25, 5000, 120).c_str());
  Deliver(Report("CLOSE", 48.5 + 0.05 * perMile, 2.25, 3500, 120).c_str());
  EXPECT_NE(nullptr, g_pilotList.Find("HERE"));
  EXPECT_EQ(nullptr, g_pilotList.Find("CLOSE"));
  EXPECT_EQ(1u, host().world.Traffic().size());
}

TEST_F(PositionUpdatesTest, APilotWithoutAircraftIsListedAndAskedAnyway) {
  std::remove("cvmd/C172.cvx");
  size_t from = server().LineCount();
  Deliver(kExample);
  CPilot* pilot = g_pilotList.Find("ABC123");
  ASSERT_NE(nullptr, pilot);
  EXPECT_FALSE(pilot->HasAircraft());
  EXPECT_TRUE(server().WaitForLine("#CVME:ABC123:PIR", 5000, nullptr, from));
  g_pluginState.altitudeCorrection = 100;
  Deliver(kExample);
  EXPECT_EQ(3600.0, pilot->position.alt);
  EXPECT_EQ(202, pilot->speed);
  EXPECT_TRUE(host().world.Traffic().empty());
}

// Places off the earth, as a broken or hostile client may report them, make
// no aircraft and move none; the ends of the ranges still do.
TEST_F(PositionUpdatesTest, ImpossiblePositionsMakeAndMoveNoAircraft) {
  g_pluginState.trafficDistanceLimit = 20000;  // wherever the own aircraft is
  // The reports of this test come over the scripted server's connection, so frames must run before
  // their effect can be seen.
  server().SendLine("@N:KNOWN:1200:1:48.5:2.25:3500:120:1024:0");
  ASSERT_TRUE(RunUntil([&] { return Traffic("KNOWN").has_value(); }, 5000));
  const SPosition known = Traffic("KNOWN")->position;
  struct Case {
    const char* lat;
    const char* lon;
    const char* alt;
    bool shown;
  } cases[] = {
      {"90.5", "8.0", "3500", false},   {"-90.01", "8.0", "3500", false},
      {"10.0", "360.5", "3500", false}, {"10.0", "-180.5", "3500", false},
      {"10.0", "8.0", "-2500", false},  {"10.0", "8.0", "200001", false},
      {"1e300", "8.0", "3500", false},  {"10.0", "8.0", "1e30", false},
      {"90", "-180", "-2000", true},    {"-90", "359.9", "200000", true},
      {"48.5", "286.2", "35000", true},  // a longitude as the host gives it
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new callsign for each row keeps an aircraft made by an earlier row from passing for this
    // one's.
    const std::string fresh = "N" + std::to_string(++n);
    SCOPED_TRACE(fresh + " " + c.lat + " " + c.lon + " " + c.alt);
    const std::string fields = std::string(c.lat) + ":" + c.lon + ":" + c.alt + ":120:1024:0";
    server().SendLine("@N:" + fresh + ":1200:1:" + fields);
    server().SendLine("@N:KNOWN:1200:1:" + fields);
    server().SendLine("$PISERVER:ME:" + fresh);  // answered once both are handled
    // With a timeout of 0 WaitForLine only looks; RunUntil does the waiting, because the frames
    // have to go on for the answer to be sent.
    ASSERT_TRUE(RunUntil([&] { return server().WaitForLine("$POME:SERVER:" + fresh, 0); }, 5000));
    EXPECT_EQ(c.shown, Traffic(fresh).has_value());
    EXPECT_EQ(c.shown, g_pilotList.Find(fresh.c_str()) != nullptr);
    // Rows that are shown do move KNOWN, so they must stay last in the table: after one of them
    // `known` no longer tells where the object is. The refused rows all have a latitude other than
    // 48.5, so a wrong move would show.
    if (!c.shown) {
      EXPECT_DOUBLE_EQ(known.lat, Traffic("KNOWN")->position.lat);
      EXPECT_DOUBLE_EQ(known.alt, Traffic("KNOWN")->position.alt);
    }
  }
  EXPECT_FALSE(HistoryContains(kFailure)) << "dropped quietly, as a peer's are";
}

// A full list shows no one more: no aircraft, no "Added" notice, no type
// request. Each refused pilot is told once per connection, in one line for
// all refused since the last own report.
TEST_F(PositionUpdatesTest, AFullListQuietlyTellsEachRefusedPilotOnce) {
  for (int i = 0; i < corvatest::kPilotLimit; ++i)
    Deliver(Report(("P" + std::to_string(i)).c_str(), 48.5, 2.25, 3500, 120).c_str());
  ASSERT_EQ(corvatest::kPilotLimit, g_pilotList.Count());
  const std::string last = "#CVME:P" + std::to_string(corvatest::kPilotLimit - 1) + ":PIR";
  ASSERT_TRUE(server().WaitForLine(last, 10000));
  // The record holds the newest 10000 events, all "Added:" notices now: a
  // new one would only push the oldest out.
  host().output.Clear();
  const size_t objects = host().world.Traffic().size();
  const size_t sent = server().LineCount();
  auto told = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : History())
      if (line.rfind("pilot list full", 0) == 0) lines.push_back(line);
    return lines;
  };

  for (const char* callsign : {"FAR0", "FAR1", "FAR2", "FAR0"})
    Deliver(Report(callsign, 48.5, 2.25, 3500, 120).c_str());
  EXPECT_EQ(std::vector<std::string>{}, Outputs(flyhost::OutputEvent::Kind::Notice));
  EXPECT_EQ(objects, host().world.Traffic().size());
  EXPECT_TRUE(told().empty()) << "told with the next own report";
  g_pilotList.TickCountdowns();
  EXPECT_EQ((std::vector<std::string>{"pilot list full: 3 pilots not shown"}), told());

  for (const char* callsign : {"FAR1", "FAR3", "FAR2"})
    Deliver(Report(callsign, 48.5, 2.25, 3500, 120).c_str());
  g_pilotList.TickCountdowns();
  g_pilotList.TickCountdowns();
  EXPECT_EQ((std::vector<std::string>{"pilot list full: 3 pilots not shown",
                                      "pilot list full: 1 pilots not shown"}),
            told());
  // A ping's answer comes after anything queued before it.
  Deliver("$PIFLUSH:ME:1");
  ASSERT_TRUE(server().WaitForLine("$POME:FLUSH:1", 5000, nullptr, sent));
  EXPECT_EQ(sent + 1, server().LineCount()) << "no type request for a refused pilot";
  EXPECT_EQ(nullptr, g_pilotList.Find("FAR3"));
}

// Pitch 28 steps, bank 995 (-10.2 degrees), heading 256: none passes for
// another, on the first report and on the next.
TEST_F(PositionUpdatesTest, TheAttitudeKeepsPitchBankAndHeadingApart) {
  const double step = 2 * kPi / 1024;
  for (int report = 0; report < 2; ++report) {
    Deliver(Report("ABC123", 48.5, 2.25, 3500, 120, "121517056").c_str());
    auto t = Traffic("ABC123");
    ASSERT_TRUE(t);
    EXPECT_NEAR(28 * step, t->orientation.x, 1e-6) << "pitch, report " << report;
    EXPECT_NEAR((995 - 1024) * step, t->orientation.z, 1e-6) << "bank, report " << report;
    EXPECT_NEAR(256 * step, t->orientation.y, 1e-6) << "heading, report " << report;
  }
}
