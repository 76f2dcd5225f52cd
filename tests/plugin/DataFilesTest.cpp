// Data files that are missing, broken or not files at all: the plug-in never
// blocks on them and says once which file is wrong and why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "atc/Radio.h"
#include "net/Socket.h"
#include "platform/DataProtect.h"
#include "plugin/HostApi.h"
#include "plugin/Settings.h"
#include "tests/support/Fifo.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PluginFixture.h"
#include "traffic/PilotList.h"
#include "ui/AircraftWindow.h"

using flyhost::OutputEvent;

namespace {
// Spoils a data file in the working directory, drives the plug-in through its menu and window
// events, and looks for the exact expected line in the history or among the host's notices. Steps
// that may meet a FIFO run inside ReturnsDespiteFifo, whose result is asserted. The cases of a
// table share one plug-in instance, so each case puts its file and windows into a known state
// before it acts.
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kAircraft = FourCC("cvAC");
constexpr uint32_t kConnect = FourCC("cvCN");

class DataFilesTest : public corvatest::PluginFixture {
 protected:
  int Count(const std::vector<std::string>& lines, const std::string& text) const {
    return int(std::count(lines.begin(), lines.end(), text));
  }
  void OpenConnectWindow() {
    // Closed first, so that the menu event has to open the window anew instead of finding it open.
    HostCloseWindow(kConnect);
    Event(kMain, FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  }
};

const char* const kEmptyTable = "CSL_ICAO.csv: %s, so the aircraft list is empty.";
// The format must hold exactly one %s. A result of more than 255 characters would be cut and then
// match no history line.
std::string Format(const char* format, const std::string& why) {
  char text[256];
  std::snprintf(text, sizeof text, format, why.c_str());
  return text;
}

}  // namespace

TEST_F(DataFilesTest, ABrokenModelTableIsNamedOnceAndAFifoDoesNotBlock) {
  struct Case {
    const char* name;
    bool (*make)();
    const char* why;
  } cases[] = {
      {"missing", [] { return access("CSL_ICAO.csv", F_OK) != 0; }, "no such file"},
      {"fifo", [] { return corvatest::MakeFifo("CSL_ICAO.csv"); }, "not a regular file"},
      {"no usable line",
       [] { return bool(std::ofstream("CSL_ICAO.csv") << "too,few, fields,J\n\n"); },
       "no line with five fields"},
      // Refused by its size, before a byte is read on the host thread.
      {"giant", [] { return truncate("CSL_ICAO.csv", 1L << 30) == 0; },
       "too large: 1073741824 bytes, at most 1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("CSL_ICAO.csv");
    if (std::string(c.name) == "giant") std::ofstream("CSL_ICAO.csv") << "";
    ASSERT_TRUE(c.make());
    HostCloseWindow(kMain);
    HostCloseWindow(kAircraft);
    ASSERT_TRUE(corvatest::ReturnsDespiteFifo("CSL_ICAO.csv", [this] {
      ChoosePluginMenu();
      Event(kAircraft, FourCC("lAIr"), FourCC("chek"));  // fills the list again
    }));
    EXPECT_EQ(0, g_modelTable.count);
    EXPECT_EQ(0, HostListGetCount(kAircraft, FourCC("list")));
    EXPECT_EQ(1, HistoryCount(Format(kEmptyTable, c.why)));
  }
}

TEST_F(DataFilesTest, AWindowFileThatCannotBeReadIsANoticeNamingIt) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: no file
    const char* notice;
  } cases[] = {
      {"cvMain.win", nullptr, "cvMain.win: cannot open the window file (no such file)"},
      {"cvMain.win", "window cvMN \"CorvaLink\"\nlabel mp5 \"x\"\n",
       "cvMain.win:2: identifier 'mp5' is not four characters"},
      {"cvConnect.win", "window cvXX \"Connect\"\n",
       "cvConnect.win: the file defines window 'cvXX', not 'cvCN'"},
      {"cvConnect.win", "",
       "cvConnect.win: cannot open the window file (too large: "
       "1073741824 bytes, at most 1048576)"},
  };
  std::ifstream original("cvMain.win");
  // Read before the loop, because the first cases remove or overwrite cvMain.win and later ones
  // need it whole.
  const std::string main{std::istreambuf_iterator<char>(original), {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The good main window file comes back before the case's own file is removed. A cvConnect.win
    // case needs a working main window; a cvMain.win case loses the file again in the next line.
    std::ofstream("cvMain.win", std::ios::trunc) << main;
    std::remove(c.file);
    if (c.content) std::ofstream(c.file) << c.content;
    // A content without characters selects the oversized case: the stream above has created the
    // file, and truncate stretches it.
    if (c.content && !*c.content) ASSERT_EQ(0, truncate(c.file, 1L << 30));  // sparse
    HostCloseWindow(kMain);
    // Notices pile up over the cases, so only those after this mark are searched.
    size_t before = Outputs(OutputEvent::Kind::Notice).size();
    ChoosePluginMenu();
    OpenConnectWindow();
    auto notices = Outputs(OutputEvent::Kind::Notice);
    notices.erase(notices.begin(), notices.begin() + long(before));
    EXPECT_EQ(1, Count(notices, c.notice));
  }
}

TEST_F(DataFilesTest, ARefusedKeyFileSaysWhyThePasswordIsEmpty) {
  const std::string key = platform::SecretKeyPath();
  struct Case {
    const char* name;
    bool (*spoil)(const std::string& key);
    const char* why;
  } cases[] = {
      {"missing", [](const std::string& k) { return std::remove(k.c_str()) == 0; },
       "no such key file"},
      {"open to others", [](const std::string& k) { return chmod(k.c_str(), 0644) == 0; },
       "readable or writable by others (needs mode 0600)"},
      {"short", [](const std::string& k) { return truncate(k.c_str(), 16) == 0; },
       "not a key of 32 bytes"},
      {"fifo", [](const std::string& k) { return corvatest::MakeFifo(k); }, "not a regular file"},
  };
  ChoosePluginMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(key.c_str());
    ASSERT_TRUE(WritePasswordSetting("s3cret"));
    ASSERT_TRUE(c.spoil(key));
    std::string line =
        "The stored password cannot be opened (" + key + ": " + c.why + "): please type it again.";
    ASSERT_TRUE(corvatest::ReturnsDespiteFifo(key, [this] {
      OpenConnectWindow();
      OpenConnectWindow();
    }));
    char shown[32] = "x";
    HostGetText(kConnect, FourCC("pwd_"), shown, sizeof shown);
    EXPECT_STREQ("", shown);
    EXPECT_EQ(1, HistoryCount(line));
  }
}

class MissingModelTest : public corvatest::NetFixture {};

TEST_F(MissingModelTest, PilotsWithoutTheDefaultModelAreReportedOnce) {
  ConnectAs("ME");
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  std::remove("cvmd/C172.cvx");
  Deliver("@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0");
  Deliver("@N:DEF456:1200:1:48.50000:2.25000:3500:120:1024:0");
  ASSERT_NE(nullptr, g_pilotList.Find("DEF456"));
  EXPECT_EQ(1, HistoryCount("cvmd\\C172.cvx: the model file cannot be loaded, so pilots are shown "
                            "without an aircraft."));
}
