#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/Fifo.h"
#include "tests/support/PluginFixture.h"
#include "tests/weather/WeatherTestSupport.h"
#include "platform/Time.h"
#include "text/CTextString.h"
#include "text/FixedText.h"
#include "weather/MetarFile.h"
#include "weather/WeatherState.h"

namespace {

using corvatest::MetarFileText;
using corvatest::PluginFixture;

class MetarFileTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ChoosePluginMenu();  // the history list
    // 2027-03-04 05:06:59 UTC: one second before the minute turns.
    platform::SetNowSource([]() -> std::time_t { return 1804136819; });
  }
  void TearDown() override {
    platform::SetNowSource(nullptr);
    PluginFixture::TearDown();
  }
  void SetNearest(const char* ident, float elevation) {
    g_weatherState.Reset();
    CopyField(g_weatherState.nearestAirport.ident, ident);
    g_weatherState.nearestAirport.elevation = elevation;
  }
  static std::string Filtered(const char* report) {
    CTextString text(report);
    FilterMetar(text);
    return text.Text();
  }
  // The record's stamp at the fixed clock below.
  static constexpr const char* kStamp = "2027/03/04 05:06\r\n";
};

// The part from " RMK" on is cut by the filter, so "BLU" never appears in an expected text.
constexpr const char* kEddf = "EDDF 171250Z 27010KT 9999 FEW020 BKN045 13/08 Q1013 NOSIG RMK BLU";

TEST_F(MetarFileTest, FilterRewritesReports) {
  // At the nearest airport each cloud base rises by the elevation in whole hundreds of feet: 364
  // adds 3, so FEW020 becomes FEW023, and 99 adds nothing. The 1416 ft of LSZH add 14, so 995
  // becomes 1009. Pressure goes from hectopascals to hundredths of an inch of mercury, Q1013 to
  // A2991, and a Q group without digits becomes A1013. "AUTO" is removed together with its blank.
  struct Case {
    const char* nearest;
    float elevation;
    const char* report;
    const char* filtered;
  } cases[] = {
      {"EDDF", 364, kEddf, "EDDF 171250Z 27010KT 9999 FEW023 BKN048 13/08 A2991 NOSIG"},
      // Another nearest airport: the bases stay.
      {"EDDH", 364, kEddf, "EDDF 171250Z 27010KT 9999 FEW020 BKN045 13/08 A2991 NOSIG"},
      // 300 ft times the single-precision -0.01 stays above -3.
      {"EDDF", 300, "EDDF 171250Z FEW020 Q0998", "EDDF 171250Z FEW022 A2946"},
      {"EDDF", 99, "EDDF 171250Z FEW020 Q1013", "EDDF 171250Z FEW020 A2991"},
      {"EDDF", 364, "EDDF 171250Z OVC010 Q////", "EDDF 171250Z OVC013 A1013"},
      {"KJFK", 13, "KJFK 171251Z AUTO 31008KT 10SM A3002", "KJFK 171251Z 31008KT 10SM A3002"},
      // A remark marker at the very start cuts nothing.
      {"XXXX", 0, " RMK EDDF Q1013", " RMK EDDF A2991"},
      {"LFPG", 392, "LFPG 171300Z SCT010 SCT030 BKN100 Q1020",
       "LFPG 171300Z SCT013 SCT033 BKN103 A3011"},
      // A base of 1000 or more takes four digits.
      {"LSZH", 1416, "LSZH 171250Z OVC995 Q1013", "LSZH 171250Z OVC1009 A2991"},
  };
  for (const Case& c : cases) {
    SetNearest(c.nearest, c.elevation);
    EXPECT_EQ(c.filtered, Filtered(c.report)) << c.report << " near " << c.nearest;
  }
}

TEST_F(MetarFileTest, FileHoldsOneRecordOfTheLastReport) {
  SetNearest("EDDF", 364);
  CTextString first(kEddf);
  ApplyMetar(first);
  CTextString second("EDDF 171320Z 28012KT CAVOK 14/07 Q1012");
  ApplyMetar(second);

  EXPECT_EQ(std::string(kStamp) + "EDDF 171320Z 28012KT CAVOK 14/07 A2988\r\n\r\n",
            MetarFileText());
  auto history = History();
  ASSERT_GE(history.size(), 1u);
  EXPECT_EQ("======> Local Metar updated", history.back());
  // The filtered report is detail for the log, not news for the pilot.
  auto log = flyhost::Host::Get().log.Lines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("Filter METAR : EDDF 171320Z 28012KT CAVOK 14/07 A2988", log.back());
  EXPECT_EQ(root() + "/METAR/CVMetarTemp.txt", host().world.LastMetarFile());
}

TEST_F(MetarFileTest, LongReportIsWrittenWhole) {
  SetNearest("ZZZZ", 0);
  std::string report = "EDDF 171250Z";
  while (report.size() < 400) report += " FEW020";
  CTextString text(report.c_str());
  ApplyMetar(text);
  EXPECT_EQ(std::string(kStamp) + report + "\r\n\r\n", MetarFileText());
}

TEST_F(MetarFileTest, NetworkTextCannotBreakTheRecord) {
  SetNearest("ZZZZ", 0);
  CTextString text("EDDF 171250Z 27010KT\tQ1013\r\n2026/01/01 00:00\r\nXXXX FAKE");
  ApplyMetar(text);
  EXPECT_EQ(std::string(kStamp) + "EDDF 171250Z 27010KT A2991\r\n\r\n", MetarFileText());
}

// Whatever stands in place of the weather file or its folder, the record
// goes nowhere else, a file outside the root stays as it was, and the
// history says why, once.
TEST_F(MetarFileTest, AFileThatIsNotWhatItSeemsIsRefusedWithTheReason) {
  const std::string outside = root() + "/../outside";
  struct Case {
    const char* name;
    const char* setUp;  // shell, in the root
    const char* reason;
  } cases[] = {
      {"file linked outside", "ln -s ../outside/CVMetarTemp.txt METAR/CVMetarTemp.txt",
       "the file is a symbolic link"},
      {"dangling link", "ln -s ../outside/none.txt METAR/CVMetarTemp.txt",
       "the file is a symbolic link"},
      {"folder linked outside", "rm -rf METAR && ln -s ../outside METAR",
       "the folder is a symbolic link"},
      {"folder in place of the file", "mkdir METAR/CVMetarTemp.txt", "the file is a folder"},
      {"FIFO in place of the file", "mkfifo METAR/CVMetarTemp.txt",
       "the file is not a regular file"},
      {"no METAR folder", "rm -rf METAR", "the folder is missing"},
      {"a file in place of the folder", "rm -rf METAR && touch METAR",
       "the folder is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, std::system(("rm -rf METAR " + outside + " && mkdir METAR " + outside +
                              " && echo original > " + outside + "/CVMetarTemp.txt && " + c.setUp)
                                 .c_str()));
    g_weatherState.Reset();
    size_t lines = History().size();
    for (int round = 0; round < 3; ++round) {
      CTextString text(kEddf);
      EXPECT_TRUE(
          corvatest::ReturnsDespiteFifo("METAR/CVMetarTemp.txt", [&] { ApplyMetar(text); }));
    }
    ASSERT_EQ(lines + 1, History().size());
    EXPECT_EQ(std::string("Weather not applied: METAR/CVMetarTemp.txt refused, ") + c.reason,
              History().back());
    EXPECT_EQ("", host().world.LastMetarFile());
    std::ifstream in(outside + "/CVMetarTemp.txt");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("original\n", content);
  }
  ASSERT_EQ(0, std::system(("rm -rf " + outside).c_str()));
}

// A mended folder writes again, and a new refusal is told again.
TEST_F(MetarFileTest, ARefusalIsToldAgainAfterAWriteSucceeded) {
  ASSERT_EQ(0, std::system("rm -rf METAR"));
  CTextString first(kEddf);
  ApplyMetar(first);
  ASSERT_EQ(0, std::system("mkdir METAR"));
  CTextString second(kEddf);
  ApplyMetar(second);
  EXPECT_EQ("======> Local Metar updated", History().back());
  ASSERT_EQ(0, std::system("rm -rf METAR"));
  size_t lines = History().size();
  CTextString third(kEddf);
  ApplyMetar(third);
  ASSERT_EQ(lines + 1, History().size());
  EXPECT_EQ("Weather not applied: METAR/CVMetarTemp.txt refused, the folder is missing",
            History().back());
}

// The weather file is written on the host thread only: a debug build stops
// when another thread applies a report.
TEST_F(MetarFileTest, ApplyingAReportOffTheHostThreadStopsADebugBuild) {
#ifndef CORVA_DEBUG_CHECKS
  GTEST_SKIP() << "the host-thread check is compiled into debug builds only";
#else
  // The threadsafe style runs the test program anew for the death test and does not just fork,
  // which matters as the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so the stop ends that process and not the test run. The
  // last argument is matched against what the child wrote to stderr.
  EXPECT_DEATH(
      {
        std::thread other([] {
          CTextString text(kEddf);
          ApplyMetar(text);
        });
        other.join();
      },
      "AssertHostThread: host-thread-only code ran on another thread");
#endif
}

}  // namespace
