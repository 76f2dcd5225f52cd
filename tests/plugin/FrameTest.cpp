// Entry points, callbacks and the main window's lifecycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "frame/EntryPoints.h"
#include "hostapi/HostCodes.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "tests/support/PluginFixture.h"

using corvatest::PluginFixture;
using flyhost::OutputEvent;

namespace {
// Calls the plug-in's entry points and callbacks as the host would, then checks the windows,
// controls and outputs that the host side recorded. The menu choice opens the main and aircraft
// windows; while they are open it only raises the main one, and after a close it builds them
// again. Several tests therefore compare OpenCount, which adds up openings over the whole test,
// with g_mainWindow.created, which tells the present state.
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kAircraft = FourCC("cvAC");

class FrameTest : public PluginFixture {};

// Counts the lines that do not begin with a line end, as the expected length of the aircraft list.
// A missing file gives 0. A line longer than the buffer would arrive in pieces and count more than
// once.
int CsvRows() {
  FILE* f = std::fopen("CSL_ICAO.csv", "r");
  int rows = 0;
  char line[1100];
  while (f && std::fgets(line, sizeof line, f))
    if (line[0] != '\n' && line[0] != '\r') rows++;
  if (f) std::fclose(f);
  return rows;
}
}  // namespace

TEST_F(FrameTest, InitFillsTheRecordsAndRegistersTheMenu) {
  EXPECT_STREQ("CorvaLink v3.2 + MERU", identity_.title);
  EXPECT_STREQ("none", identity_.none);
  EXPECT_STREQ("3.21 July 2005", identity_.version);
  EXPECT_EQ(321, identity_.versionNumber);
  EXPECT_EQ(7, DLLGetReferenceNumber());
  for (int slot : {kCbEmpty, kCbTrafficReset, kCbIdle, kCbKey, kCbWindowEvent, kCbMenuSetup})
    EXPECT_NE(nullptr, callbacks_.slot[slot]) << "slot " << slot;
  EXPECT_EQ(nullptr, callbacks_.slot[2]) << "the plug-in leaves the host's other fields alone";
  EXPECT_TRUE(host().media.FindMenuItem("Plugins", "CorvaLink", nullptr, nullptr));
  EXPECT_NE(nullptr, g_csIncoming);
  EXPECT_NE(nullptr, g_csOutgoing);
}

TEST_F(FrameTest, OpeningShowsMainAndAircraftWindowsWithTheModelTable) {
  ChoosePluginMenu();
  EXPECT_TRUE(host().windows.IsOpen(kMain));
  EXPECT_TRUE(host().windows.IsOpen(kAircraft));
  EXPECT_EQ((std::vector<std::string>{"", "Please choose your aircraft now"}), History());
  auto notices = Outputs(OutputEvent::Kind::Notice);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ("Creating Corvalink Window...", notices.front());
  auto list = host().windows.ControlSnapshot(kAircraft, FourCC("list"));
  ASSERT_TRUE(list);
  // Without this lower bound the next check would also pass for an unread file, with 0 rows and 0
  // list lines.
  EXPECT_GT(CsvRows(), 40);
  EXPECT_EQ(size_t(CsvRows()), list->lines.size());
  ASSERT_EQ(6u, list->columns.size());
  EXPECT_EQ("Description", list->columns[0].title);
  EXPECT_EQ(200, list->columns[0].width);
  EXPECT_EQ("Activ", list->columns[5].title);
}

TEST_F(FrameTest, SecondOpeningRaisesInsteadOfOpeningAgain) {
  ChoosePluginMenu();
  // The aircraft window is put on top first, since otherwise the main window could be on top
  // without having been raised.
  host().windows.Raise(kAircraft);
  ASSERT_EQ(kAircraft, host().windows.TopWindow());
  ChoosePluginMenu();
  EXPECT_EQ(1, host().windows.OpenCount(kMain));
  EXPECT_EQ(kMain, host().windows.TopWindow());
  // Still the empty line and the greeting: the second choice added neither again.
  EXPECT_EQ(2u, History().size());
}

TEST_F(FrameTest, KeyOpensOnlyWithItsModifier) {
  // Each of these two presses is half right: key 68 with modifier 1, then key 67 with modifier 3.
  // Only 68 with 3 may open the window.
  Key(68, 1);
  Key(67, 3);
  EXPECT_FALSE(host().windows.IsOpen(kMain));
  Key(68, 3);
  EXPECT_TRUE(host().windows.IsOpen(kMain));
  Key(68, 3);
  EXPECT_EQ(1, host().windows.OpenCount(kMain));
}

TEST_F(FrameTest, ForeignOwnerIsIgnoredButTheMenuItemAlwaysOpens) {
  ChoosePluginMenu();
  // A foreign event for the main window must not reach it.
  EXPECT_EQ(4242, EventFrom(4242, kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit")));
  EXPECT_TRUE(host().windows.IsOpen(kMain));
  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  ASSERT_FALSE(host().windows.IsOpen(kMain));
  // The same foreign owner as above, but through the menu item: the window opens, and the host
  // still gets its 4242 back.
  EXPECT_EQ(4242, EventFrom(4242, FourCC("MBar"), FourCC("plug"), FourCC("slct"), kMain));
  EXPECT_TRUE(host().windows.IsOpen(kMain));
}

// The history's line count when the main window is closed, seen by a
// wrapper around the host's close operation.
namespace {
// Stays -1 if the main window is never closed through the table, so the later check for 1 fails in
// that case.
int s_historyAtClose = -1;
hostfn::CloseWindow s_realClose = nullptr;
void RecordingClose(uint32_t window) {
  // Counted before the real close, because the list goes away with its window.
  if (window == FourCC("cvMN")) s_historyAtClose = HostListGetCount(FourCC("cvMN"), FourCC("hist"));
  s_realClose(window);
}
}  // namespace

TEST_F(FrameTest, ExitClosesAllButOneEmptyLineAndReopeningRebuilds) {
  ChoosePluginMenu();
  Event(kMain, FourCC("hlmn"), FourCC("slct"), FourCC("abut"));
  ASSERT_TRUE(host().windows.IsOpen(FourCC("cvPC")));
  s_realClose = reinterpret_cast<hostfn::CloseWindow>(g_hostTable.slot[kSlotCloseWindow]);
  g_hostTable.slot[kSlotCloseWindow] = reinterpret_cast<void*>(&RecordingClose);

  Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  EXPECT_EQ(1, s_historyAtClose);
  EXPECT_TRUE(host().windows.OpenWindows().empty());
  EXPECT_FALSE(g_mainWindow.created);

  ChoosePluginMenu();
  EXPECT_EQ(2, host().windows.OpenCount(kMain));
  EXPECT_EQ(2, host().windows.OpenCount(kAircraft));
  EXPECT_EQ((std::vector<std::string>{"", "Please choose your aircraft now"}), History());
}

TEST_F(FrameTest, ClosedByTheHostStopsTheLoopAndTheMenuOpensItAnew) {
  ChoosePluginMenu();
  // The host closes the window first and the plug-in learns of it only from the event, so it has
  // to handle "clos" for a window that no longer exists.
  host().windows.Close(kMain);
  Event(kMain, FourCC("clos"), FourCC("clos"));
  EXPECT_FALSE(g_mainWindow.created);
  ChoosePluginMenu();
  EXPECT_EQ(2, host().windows.OpenCount(kMain));
  EXPECT_TRUE(g_mainWindow.created);
}

TEST_F(FrameTest, MainWindowEventsOfTheFrame) {
  ChoosePluginMenu();
  Event(kMain, FourCC("MINI"), FourCC("MINI"));
  EXPECT_TRUE(host().windows.Snapshot(kMain)->minimized);

  // Moves and focus changes are ignored, even from a closing component.
  Event(kMain, FourCC("clos"), FourCC("move"));
  EXPECT_TRUE(g_mainWindow.created);

  // The number is taken from the front of the text; the unit behind it does not disturb it.
  host().windows.SetText(kMain, FourCC("atcv"), "250 ft");
  Event(kMain, FourCC("atco"), FourCC("valu"));
  EXPECT_EQ(250, g_pluginState.altitudeCorrection);

  host().windows.ListShowLine(kMain, FourCC("hist"), 0);
  Event(kMain, FourCC("size"), FourCC("size"));
  EXPECT_EQ(1, host().windows.ControlSnapshot(kMain, FourCC("hist"))->shownLine);

  // Two choices in a row go off and then on, which shows that the setting starts on and that the
  // second choice undoes the first.
  Event(kMain, FourCC("hlmn"), FourCC("slct"), FourCC("cvhm"));
  Event(kMain, FourCC("hlmn"), FourCC("slct"), FourCC("cvhm"));
  auto infos = Outputs(OutputEvent::Kind::Info);
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ("toggle off", infos[0]);
  EXPECT_EQ("toggle on", infos[1]);

  Event(kMain, FourCC("hlmn"), FourCC("slct"), FourCC("abut"));
  auto picture = host().windows.ControlSnapshot(FourCC("cvPC"), FourCC("sPic"));
  ASSERT_TRUE(picture);
  EXPECT_EQ("splash.pbm", picture->text);
  Event(FourCC("cvPC"), FourCC("sPic"), FourCC("actn"));
  EXPECT_FALSE(host().windows.IsOpen(FourCC("cvPC")));
}

TEST_F(FrameTest, KillBeforeOpeningDeletesOnlyTheLocks) {
  DLLKill();
  EXPECT_EQ(nullptr, g_csIncoming);
  EXPECT_EQ(nullptr, g_csOutgoing);
  EXPECT_TRUE(host().windows.OpenWindows().empty());
  // TearDown kills again: a second kill must be harmless.
}

namespace {
void ThrowingClose(uint32_t) { throw std::runtime_error("the host's close failed"); }
}  // namespace

// No exception leaves a callback into the host (it would unwind through the
// host's frames): the callback ends with its history line.
TEST_F(FrameTest, AnExceptionInAWindowEventEndsInTheHistoryNotInTheHost) {
  ChoosePluginMenu();
  Event(kMain, FourCC("hlmn"), FourCC("slct"), FourCC("abut"));
  ASSERT_TRUE(host().windows.IsOpen(FourCC("cvPC")));
  void* realClose = g_hostTable.slot[kSlotCloseWindow];
  g_hostTable.slot[kSlotCloseWindow] = reinterpret_cast<void*>(&ThrowingClose);
  int32_t result = -1;
  EXPECT_NO_THROW(result = Event(FourCC("cvPC"), FourCC("pict"), kEventAction));
  g_hostTable.slot[kSlotCloseWindow] = realClose;
  EXPECT_EQ(0, result);
  EXPECT_EQ("****> WindowEventCallback - Corvalink: Exception caught.", History().back());
}
