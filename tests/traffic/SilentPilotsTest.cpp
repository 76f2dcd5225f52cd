// A network pilot that stops reporting goes after nine own reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "atc/Radio.h"
#include "traffic/PilotList.h"
#include "tests/support/NetFixture.h"

namespace {

class SilentPilotsTest : public corvatest::NetFixture {
 protected:
  // One own report: 150 frames of 1/30 s.
  void Report() {
    for (int i = 0; i < 151; ++i) Idle(1.0f / 30);
  }
  int Removals() { return HistoryCount("Removing acft: ABC123 (not responding)"); }
  // A report of ABC123 right where the own aircraft is.
  void Heard() {
    double lat = g_flyParameters.position.lat / 3600, lon = g_flyParameters.position.lon / 3600;
    char line[160];
    std::snprintf(line, sizeof line, "@N:ABC123:1200:1:%.5f:%.5f:3500:120:1024:0", lat, lon);
    Deliver(line);
  }
};

}  // namespace

TEST_F(SilentPilotsTest, RemovedAfterNineReportsWithoutAnUpdate) {
  ConnectAs("ME");
  Event(FourCC("cvMN"), FourCC("mp__"), FourCC("slct"), FourCC("mp40"));
  Report();  // the own position is known from now on
  double lat = g_flyParameters.position.lat / 3600, lon = g_flyParameters.position.lon / 3600;
  char line[160];
  std::snprintf(line, sizeof line, "@N:ABC123:1200:1:%.5f:%.5f:3500:120:1024:0", lat, lon);
  Deliver(line);
  ASSERT_NE(nullptr, g_pilotList.Find("ABC123"));
  for (int i = 0; i < 8; ++i) Report();
  EXPECT_EQ(0, Removals());
  EXPECT_NE(nullptr, g_pilotList.Find("ABC123"));
  Report();
  EXPECT_EQ(1, Removals());
  EXPECT_EQ(nullptr, g_pilotList.Find("ABC123"));
  EXPECT_TRUE(host().world.Traffic().empty()) << "its aircraft went too";
}

// Each update starts the nine reports afresh, whatever was left of them.
TEST_F(SilentPilotsTest, AnUpdateRestartsTheCountdownAtEight) {
  ConnectAs("ME");
  Event(FourCC("cvMN"), FourCC("mp__"), FourCC("slct"), FourCC("mp40"));
  Report();
  Heard();
  CPilot* pilot = g_pilotList.Find("ABC123");
  ASSERT_NE(nullptr, pilot);
  for (int reportsBefore : {5, 0, 8, 1}) {
    SCOPED_TRACE(reportsBefore);
    for (int i = 0; i < reportsBefore; ++i) Report();
    Heard();
    ASSERT_EQ(pilot, g_pilotList.Find("ABC123")) << "the update moves the listed record";
    EXPECT_EQ(8, pilot->countdown);
  }
  for (int i = 0; i < 8; ++i) Report();
  EXPECT_EQ(0, pilot->countdown);
  EXPECT_EQ(0, Removals());
  Report();
  EXPECT_EQ(1, Removals());
  EXPECT_EQ(nullptr, g_pilotList.Find("ABC123"));
}
