// The model table, the aircraft choice and the main window's options.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "tests/support/Limits.h"
#include "tests/support/PluginFixture.h"
#include "ui/AircraftWindow.h"

namespace {
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kAircraft = FourCC("cvAC");
constexpr uint32_t kList = FourCC("list");

// Drives the list and the main window through host events only, then checks the controls, the
// stored settings and the plugin's global state.
class AircraftWindowTest : public corvatest::PluginFixture {
 protected:
  // The relative name puts the table in the current folder. The temporary stream is closed at the
  // end of the statement, so the text is on disk before the next event reads it.
  void WriteTable(const std::string& text) { std::ofstream("CSL_ICAO.csv") << text; }
  // Gives an empty vector when the list is absent or has fewer lines, so comparing a whole missing
  // row fails as an ordinary mismatch.
  std::vector<std::string> Row(int line) {
    auto list = host().windows.ControlSnapshot(kAircraft, kList);
    return list && line < int(list->lines.size()) ? list->lines[line] : std::vector<std::string>{};
  }
  // Picks a line as the user would, then presses the button. The ASSERT leaves this helper and not
  // the calling test, whose later checks still run.
  void Choose(int line) {
    ASSERT_TRUE(host().windows.UserPickLine(kAircraft, kList, line));
    Event(kAircraft, FourCC("slBn"), FourCC("actn"));
  }
};
}  // namespace

TEST_F(AircraftWindowTest, TableLinesBecomeRowsAndListLines) {
  // Six lines give four rows: the blank line and the one with four fields are dropped. The first
  // line has five fields and a CR LF ending, and still counts.
  WriteTable(
      "Boeing 737-800,B738, B738, B738,J\r\n"
      "\n"
      "Boeing 737-700,B737, B738, B737,J,-\n"
      "Same model,B738, B738, B738,J,-\n"
      "too,few, fields,J\n"
      "Custom,X1, X1, X2,p,A\n");
  ChoosePluginMenu();
  ASSERT_EQ(4, g_modelTable.count);
  EXPECT_EQ((std::vector<std::string>{"Boeing 737-800", "B738", "B738", "B738", "J", "A"}), Row(0));
  // Here the Csl cell is B738 and the P2P cell B737. They differ, so the sixth field decides, and
  // "-" leaves the row inactive.
  EXPECT_EQ((std::vector<std::string>{"Boeing 737-700", "B737", "B738", "B737", "J", "-"}), Row(1));
  EXPECT_EQ("A", Row(2)[5]) << "equal Csl and P2P make the row active whatever the sixth field";
  // X1 and X2 differ as well, but this time the sixth field is "A".
  EXPECT_EQ("A", Row(3)[5]);
  const CModelRow& r0 = g_modelTable.rows[0];
  // The record holds file names, the cell plus ".cvx", while the list shows the bare cell.
  EXPECT_STREQ("B738.cvx", r0.cslName);
  EXPECT_STREQ("B738.cvx", r0.peerName);
  EXPECT_EQ(1, r0.active);
  const CModelRow& r1 = g_modelTable.rows[1];
  EXPECT_STREQ("B737.cvx", r1.peerName);
  EXPECT_EQ(0, r1.active);
  EXPECT_EQ(1, g_modelTable.rows[3].active);
}

TEST_F(AircraftWindowTest, MissingOrHostileTableLeavesAnEmptyList) {
  std::remove("CSL_ICAO.csv");
  ChoosePluginMenu();
  EXPECT_EQ(0, g_modelTable.count);
  EXPECT_EQ(6, host().windows.ListColumnCount(kAircraft, kList));
  EXPECT_EQ(0, host().windows.ListCount(kAircraft, kList));

  // Overlong lines, a huge file and odd bytes: bounded and no crash.
  std::string garbage(5000, ',');
  std::string rows;
  for (int i = 0; i < 600; ++i) rows += "Type " + std::to_string(i) + ",T, T, T,J\n";
  WriteTable(garbage + "\n" + std::string("\x01\xff,\0,a,b,c\n", 12) + rows);
  Event(kAircraft, FourCC("shAl"), FourCC("chek"));
  EXPECT_EQ(corvatest::kModelRows, g_modelTable.count);
  EXPECT_EQ(corvatest::kModelRows, host().windows.ListCount(kAircraft, kList));
}

TEST_F(AircraftWindowTest, ChoosingTakesTheCellsAndUpperCasesTheEngine) {
  WriteTable(
      "Cessna 172,C172, C172, C172,p\nBoeing 747-400 with a long description,B744, B744, B744,j\n");
  ChoosePluginMenu();
  // The starting model carries the ".cvx" ending; after a choice the field holds the bare cell,
  // "B744".
  EXPECT_STREQ("C172.cvx", g_modelTable.model) << "the model before any choice";
  // Lines count from 0, so this is the Boeing, whose engine letter is a small "j" in the table.
  Choose(1);
  EXPECT_STREQ("Boeing 747-400 with a long description", g_modelTable.description);
  EXPECT_STREQ("B744", g_modelTable.model);
  EXPECT_STREQ("B744", g_modelTable.csl);
  EXPECT_STREQ("B744", g_modelTable.peerModel);
  EXPECT_STREQ("J", g_modelTable.engine);
  EXPECT_FALSE(host().windows.IsOpen(kAircraft));
}

TEST_F(AircraftWindowTest, ChoosingWithoutASelectionDoesNothing) {
  ChoosePluginMenu();
  // No line was picked first, so the window stays open and the choice stays empty.
  Event(kAircraft, FourCC("slBn"), FourCC("actn"));
  EXPECT_TRUE(host().windows.IsOpen(kAircraft));
  EXPECT_STREQ("", g_modelTable.csl);
}

TEST_F(AircraftWindowTest, EmptyStoreShowsTheDefaults) {
  ChoosePluginMenu();
  EXPECT_EQ(1, host().windows.GetCheck(kMain, FourCC("idnt")));
  EXPECT_EQ(0, host().windows.GetCheck(kMain, FourCC("iP2P")));
  EXPECT_EQ(0, host().windows.GetCheck(kMain, FourCC("lAIr")));
  EXPECT_EQ(0, g_pluginState.trafficDistanceLimit);
  char mode[16] = "";
  host().windows.GetText(kMain, FourCC("modT"), mode, sizeof mode);
  EXPECT_STREQ("Off", mode);
  auto hist = host().windows.ControlSnapshot(kMain, FourCC("hist"));
  ASSERT_EQ(1u, hist->columns.size());
  EXPECT_EQ("History", hist->columns[0].title);
  EXPECT_EQ(1024, hist->columns[0].width);
}

TEST_F(AircraftWindowTest, DistanceItemsAreStoredAndRestored) {
  struct Case {
    const char* item;
    int value;
  };
  ChoosePluginMenu();
  // The "mp20" case stands last because the end of the test expects 20 to be restored.
  for (const Case& c : {Case{"mp5_", 5}, Case{"mp10", 10}, Case{"mp40", 40}, Case{"mp00", 100},
                        Case{"mpno", 0}, Case{"mp20", 20}}) {
    // FourCC takes an array of five characters, which the pointer in the table no longer is. The
    // cast holds because each item is a literal of four characters and its NUL.
    uint32_t item = FourCC(*reinterpret_cast<const char(*)[5]>(c.item));
    Event(kMain, FourCC("mp__"), FourCC("slct"), item);
    // No case stores -1, so a value that was never read cannot pass for a stored one.
    int32_t stored = -1;
    ASSERT_TRUE(host().settings.ReadInt("Corvalink", "MPDistance", stored));
    EXPECT_EQ(c.value, stored) << c.item;
    EXPECT_EQ(c.value, g_pluginState.trafficDistanceLimit) << c.item;
    EXPECT_EQ("Changed MP distance to: " + std::to_string(c.value), LastHistoryLine());
  }
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  // Cleared in memory, so that the 20 seen after reopening can come from the settings alone.
  g_pluginState.trafficDistanceLimit = 0;
  ChoosePluginMenu();
  EXPECT_EQ(20, g_pluginState.trafficDistanceLimit);
}

// The range pop-up shows the limit in effect when the window opens, also
// when nothing is stored (no traffic).
TEST_F(AircraftWindowTest, TheRangePopupShowsTheLimitInEffect) {
  struct Case {
    int stored;  // -1: nothing stored
    const char* shown;
    int limit;
    const char* history;  // the last line, or "" for none of ours
  } cases[] = {
      {-1, "No traffic", 0, ""},
      {20, "20 NM", 20, ""},
      {100, "100 NM", 100, ""},
      {30, "5 NM", 30, "Traffic range: 30 NM (from the settings)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.stored >= 0) host().settings.WriteInt("Corvalink", "MPDistance", c.stored);
    ChoosePluginMenu();
    auto popup = host().windows.ControlSnapshot(kMain, FourCC("mp__"));
    ASSERT_TRUE(popup);
    ASSERT_GE(popup->selected, 0);
    EXPECT_EQ(c.shown, popup->items[size_t(popup->selected)].text);
    EXPECT_EQ(c.limit, g_pluginState.trafficDistanceLimit);
    std::string told;
    for (const std::string& line : History())
      if (line.rfind("Traffic range", 0) == 0) told = line;
    EXPECT_EQ(c.history, told);
    Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  }
}

TEST_F(AircraftWindowTest, CheckBoxesWriteOnChangeOrEveryTime) {
  ChoosePluginMenu();
  Event(kMain, FourCC("idnt"), FourCC("chek"));  // still ticked: no change
  EXPECT_FALSE(host().settings.Has("Corvalink", "AutoWeather"));
  // The box must change before the event is sent, since the handler compares its state with the
  // current option.
  host().windows.UserCheck(kMain, FourCC("idnt"), false);
  Event(kMain, FourCC("idnt"), FourCC("uchk"));
  int32_t value = -1;
  EXPECT_TRUE(host().settings.ReadInt("Corvalink", "AutoWeather", value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(0, g_pluginState.autoWeather);

  // This box starts unticked, so the event brings no change and nothing is written.
  Event(kMain, FourCC("iP2P"), FourCC("uchk"));
  EXPECT_FALSE(host().settings.Has("Corvalink", "EnableNATServer"));

  Event(kMain, FourCC("lAIr"), FourCC("uchk"));
  EXPECT_TRUE(host().settings.ReadInt("Corvalink", "LowAIRes", value));
  EXPECT_EQ(0, value) << "written although unchanged";
  host().windows.UserCheck(kMain, FourCC("lAIr"), true);
  Event(kMain, FourCC("lAIr"), FourCC("chek"));
  EXPECT_TRUE(host().settings.ReadInt("Corvalink", "LowAIRes", value));
  EXPECT_EQ(1, value);

  // Reopened, the boxes show what was stored.
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  ChoosePluginMenu();
  EXPECT_EQ(0, host().windows.GetCheck(kMain, FourCC("idnt")));
  EXPECT_EQ(1, host().windows.GetCheck(kMain, FourCC("lAIr")));
}
