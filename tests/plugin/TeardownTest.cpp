// The two ends of the plug-in, the main window's 'exit' and DLLKill, with a
// connection, a network pilot, a controller and the peer objects to tear down.
#include <gtest/gtest.h>

#include "atc/ATC.h"
#include "frame/EntryPoints.h"
#include "hostapi/HostCodes.h"
#include "net/Connection.h"
#include "p2p/P2PSession.h"
#include "plugin/PluginState.h"
#include "tests/support/NetFixture.h"

namespace {

constexpr uint32_t kMain = FourCC("cvMN");

struct End {
  const char* name;
  bool exit;  // else DLLKill
};

class TeardownTest : public corvatest::NetFixture, public testing::WithParamInterface<End> {
 protected:
  bool Shown(const char* callsign) {
    for (auto& t : host().world.Traffic())
      if (t.name == callsign) return true;
    return false;
  }
};

// Both end the connection and the peer objects.
TEST_P(TeardownTest, OnlyExitClearsWorldAndWindows) {
  ConnectAs("ME");
  g_pluginState.trafficDistanceLimit = 20000;  // wherever the own aircraft is
  server().SendLine("@N:DEF456:1200:1:48.5:2.25:3500:120:1024:0");
  server().SendLine("%EDDF_TWR:19900:4:30:5:50.03:8.57:0");
  ASSERT_TRUE(RunUntil([&] { return Shown("DEF456") && g_atcList.FindATC("EDDF_TWR"); }, 5000));
  ASSERT_TRUE(P2PObjectsExist());

  const bool exit = GetParam().exit;
  if (exit)
    Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  else
    DLLKill();

  EXPECT_FALSE(ConnectionExists());
  EXPECT_FALSE(P2PObjectsExist());
  EXPECT_EQ(!exit, Shown("DEF456"));
  EXPECT_EQ(!exit, g_atcList.FindATC("EDDF_TWR") != nullptr);
  EXPECT_EQ(!exit, host().windows.IsOpen(kMain));
  EXPECT_EQ(!exit, g_mainWindow.created);
  EXPECT_EQ(exit, g_csIncoming != nullptr);
  EXPECT_EQ(exit, g_csOutgoing != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ends, TeardownTest,
                         testing::Values(End{"Exit", true}, End{"Unload", false}),
                         [](const testing::TestParamInfo<End>& end) { return end.param.name; });

}  // namespace
