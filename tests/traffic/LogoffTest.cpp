// Logoffs as the network announces them: "#DP" for a pilot takes its
// aircraft away on the next frame, "#DA" of the tuned controller says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/Radio.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"
#include "traffic/PilotList.h"

namespace {

using Lines = std::vector<std::string>;

class LogoffTest : public corvatest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    ConnectAs("ME");
    g_pluginState.trafficDistanceLimit = 20000;  // wherever the own aircraft is
  }
  bool Shown(const std::string& callsign) {
    for (auto& t : host().world.Traffic())
      if (t.name == callsign) return true;
    return false;
  }
  // The server's line, handled in exactly one frame once it has arrived.
  void OneFrameAfter(const std::string& line) {
    ASSERT_TRUE(RunUntil([&] { return IncomingTexts().empty(); }, 5000));
    server().SendLine(line);
    ASSERT_TRUE(ReadIncoming(1, 5000)) << line;
    Idle(0.033f);
  }
};

}  // namespace

TEST_F(LogoffTest, PilotLogoffRemovesItsAircraftOnTheNextFrame) {
  // A callsign of 40 characters is listed as its first 35; its logoff names
  // all 40 and still finds it.
  const std::string longSign = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ";
  const std::string longListed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678";
  for (const std::string& pilot : {std::string("DEF456"), std::string("GHI789"), longSign})
    server().SendLine("@N:" + pilot + ":1200:1:48.5:2.25:3500:120:1024:0");
  ASSERT_TRUE(
      RunUntil([&] { return Shown("DEF456") && Shown("GHI789") && Shown(longListed); }, 5000));
  struct Case {
    std::string line;
    Lines history;
    bool defShown, ghiShown, longShown;
  } cases[] = {
      {"#DPME:1234567", {}, true, true, true},      // the own callsign
      {"#DPNOBODY:1234567", {}, true, true, true},  // not listed
      {"#DPdef456:1234567", {}, true, true, true},  // callsigns compare exactly
      {"#DP", {}, true, true, true},
      {"#DPDEF456:1234567", {"DEF456 logged off"}, false, true, true},
      {"#DPDEF456:1234567", {}, false, true, true},  // once only
      {"#DPGHI789", {"GHI789 logged off"}, false, false, true},
      {"#DP" + longSign + ":1234567", {longSign + " logged off"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    size_t mark = History().size();
    OneFrameAfter(c.line);
    EXPECT_EQ(c.history, NewHistory(mark));
    EXPECT_EQ(c.defShown, Shown("DEF456"));
    EXPECT_EQ(c.ghiShown, Shown("GHI789"));
    EXPECT_EQ(c.longShown, Shown(longListed));
    EXPECT_EQ(c.defShown, g_pilotList.Find("DEF456") != nullptr);
  }
  EXPECT_EQ(0, g_pilotList.Count());
}

TEST_F(LogoffTest, TunedControllerLeavingIsToldOnce) {
  server().SendLine("%EDDF_TWR:19900:4:50:3");
  server().SendLine("%EDDF_GND:21900:4:50:3");
  // EDDF_GND is sent last, so once it is listed EDDF_TWR is expected to be there too, and its
  // pointer can be handed to TuneATC.
  ASSERT_TRUE(RunUntil([] { return g_atcList.FindATC("EDDF_GND") != nullptr; }, 5000));
  TuneATC(g_atcList.FindATC("EDDF_TWR"), true);
  struct Case {
    const char* line;
    Lines history;
  } cases[] = {
      {"#DAEDDF_GND:1234567", {}},
      {"#DAEDDF_TWR:1234567", {"Controller EDDF_TWR logged off"}},
      {"#DAEDDF_TWR:1234567", {}},
  };
  // Only EDDF_TWR is tuned, so EDDF_GND leaves without a history line. The repeated logoff finds
  // no EDDF_TWR and stays silent too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    size_t mark = History().size();
    OneFrameAfter(c.line);
    EXPECT_EQ(c.history, NewHistory(mark));
  }
  // Told or not, both controllers have left the list.
  EXPECT_EQ(nullptr, g_atcList.FindATC("EDDF_TWR"));
  EXPECT_EQ(nullptr, g_atcList.FindATC("EDDF_GND"));
}
