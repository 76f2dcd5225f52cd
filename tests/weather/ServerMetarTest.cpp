// METAR and weather requests through the scripted line server, with the web
// fallback through the HTTP fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plugin/PluginState.h"
#include "tests/support/HttpServer.h"
#include "tests/support/NetFixture.h"
#include "tests/weather/WeatherTestSupport.h"
#include "weather/Metar.h"
#include "weather/MetarDownload.h"
#include "weather/StationFinder.h"

namespace {

using namespace corvatest;

class ServerMetarTest : public MetarWebFixture<NetFixture> {
 protected:
  void SetUp() override {
    MetarWebFixture::SetUp();
    // A fallback step's download starts at once: the pause itself is
    // WebMetarTest's.
    SetMetarFallbackPause(0);
  }
  // Connected as ME; the first METAR request has gone out.
  void ConnectAndAsk(const char* station) {
    ConnectAs("ME");
    Idle(0.1f);  // the connection's first frame: the METAR is due in 10 s
    Idle(9.4f);  // the position refresh reads where the aircraft is
    ASSERT_FALSE(server().WaitForLine("$AX", 200));
    Idle(1.0f);
    std::string line;
    ASSERT_TRUE(server().WaitForLine("$AX", 3000, &line));
    EXPECT_EQ(std::string("$AXME:SERVER:METAR:") + station, line);
    sent_ = server().LineCount();
  }
  // The next line from the client with the prefix, after the request;
  // frames run meanwhile.
  std::string NextLine(const char* prefix) {
    std::string line;
    RunUntil([&] { return server().WaitForLine(prefix, 0, &line, sent_); }, 3000);
    return line;
  }
  bool MetarApplied() {
    return RunUntil([&] { return HistoryContains("======> Local Metar updated"); }, 5000);
  }

  size_t sent_ = 0;
};

TEST_F(ServerMetarTest, AnAnswerWritesTheFileThenAsksForWeather) {
  PlaceAircraft(50.05, 8.58);
  ConnectAndAsk("EDDF");
  server().SendLine("$ARSERVER:ME:METAR:EDDF " + UtcDay() +
                    "1250Z 27010KT 9999 FEW020 BKN045 13/08 Q1013 NOSIG RMK BLU");
  ASSERT_TRUE(MetarApplied());
  EXPECT_EQ("#WXME:SERVER:EDDF", NextLine("#WX"));
  std::string file = MetarFileText();
  EXPECT_NE(std::string::npos,
            file.find("\r\nEDDF " + UtcDay() +
                      "1250Z 27010KT 9999 FEW023 BKN048 13/08 A2991 NOSIG\r\n\r\n"))
      << file;
  auto metar = host().world.Metar();
  EXPECT_EQ("EDDF", metar.station);
  EXPECT_EQ(2u, metar.clouds.size());
  EXPECT_EQ(0u, http_->Requests().size());
  EXPECT_FALSE(HistoryContains("METAR of EDDF will be used for EDDF (0 NM)"));
}

// A missing or old report from the server falls back to the web, to the next
// station with four letters (the three-letter field nearer is skipped).
class FallbackTest : public ServerMetarTest, public ::testing::WithParamInterface<int> {};

TEST_P(FallbackTest, AnUnusableAnswerTriesTheNextWebStation) {
  PlaceAircraft(53.6304, 9.9882);
  http_->Answer("/network/metar.asp?id=EDHL",
                "EDHL " + UtcDay() + "1220Z 24008KT 9999 SCT030 12/06 Q1015\r\n");
  ConnectAndAsk("EDDH");
  server().SendLine(GetParam() == 0
                        ? "$ARSERVER:ME:METAR:No METAR available for EDDH"
                        : "$ARSERVER:ME:METAR:EDDH " + UtcDay(-1) + "2320Z 25005KT CAVOK Q1010");
  ASSERT_TRUE(MetarApplied());
  EXPECT_TRUE(HistoryContains("METAR of EDHL will be used for EDDH (28 NM)"));
  auto history = History();
  auto announced =
      std::find(history.begin(), history.end(), "METAR of EDHL will be used for EDDH (28 NM)");
  auto applied = std::find(history.begin(), history.end(), "======> Local Metar updated");
  EXPECT_LT(announced - history.begin(), applied - history.begin());
  EXPECT_EQ("EDHL", host().world.Metar().station);
  // No search ran when the answer came in, so "#WX" asks for the nearest airport.
  EXPECT_EQ("#WXME:SERVER:EDDH", NextLine("#WX"));

  auto requests = http_->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/network/metar.asp?id=EDHL", requests[0].target);
  EXPECT_EQ("Mozilla/3.0 (compatible)", requests[0].Header("User-Agent"));
  EXPECT_EQ("*/*", requests[0].Header("Accept"));
  EXPECT_STREQ("EDHL", StationFinderCurrent());

  // The main window's exit ends the search and gives the airport list back.
  Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("exit"));
  EXPECT_EQ(nullptr, StationFinderCurrent());
  EXPECT_EQ(0u, host().airports.ListsOut());
}
INSTANTIATE_TEST_SUITE_P(NoneOrOld, FallbackTest, ::testing::Values(0, 1));

// With no web server to fall back to, an unusable answer says why the
// weather stays.
TEST_F(ServerMetarTest, AnUnusableAnswerWithNoWebServerSaysWhy) {
  host().settings.WriteString("Corvalink", "MetarWebServer", "");
  PlaceAircraft(53.6304, 9.9882);
  ConnectAndAsk("EDDH");
  struct Case {
    std::string answer;
    const char* shown;
  } cases[] = {
      {"No METAR available for EDDH",
       "No METAR for EDDH: the server's report is missing and no "
       "web server is set (setting MetarWebServer)"},
      {"EDDH " + UtcDay(-1) + "2320Z 25005KT CAVOK Q1010",
       "No METAR for EDDH: the server's report is not from today and no web server is set "
       "(setting MetarWebServer)"},
  };
  for (const Case& c : cases) {
    server().SendLine("$ARSERVER:ME:METAR:" + c.answer);
    EXPECT_TRUE(RunUntil([&] { return HistoryContains(c.shown); }, 5000)) << c.answer;
  }
  EXPECT_FALSE(HistoryContains("======> Local Metar updated"));
  EXPECT_EQ(0u, http_->Requests().size());
}

TEST_F(ServerMetarTest, ErrorNineAsksTheServerForTheNextStation) {
  PlaceAircraft(53.6304, 9.9882);
  ConnectAndAsk("EDDH");
  server().SendLine("$ERSERVER:ME:9:EDDH:No weather profile");
  EXPECT_EQ("$AXME:SERVER:METAR:EDHL", NextLine("$AX"));
  EXPECT_EQ(0u, http_->Requests().size());
  // While the search runs, the answer's weather request names its station.
  sent_ = server().LineCount();
  server().SendLine("$ARSERVER:ME:METAR:EDHL " + UtcDay() +
                    "1220Z 24008KT 9999 SCT030 12/06 Q1015");
  ASSERT_TRUE(MetarApplied());
  EXPECT_TRUE(HistoryContains("METAR of EDHL will be used for EDDH (28 NM)"));
  EXPECT_EQ("#WXME:SERVER:EDHL", NextLine("#WX"));
}

TEST_F(ServerMetarTest, OtherRecipientsAndShortLinesOnlyAskForWeather) {
  PlaceAircraft(50.05, 8.58);
  ConnectAndAsk("EDDF");
  struct Case {
    std::string line, history;
  } cases[] = {
      {"$ARSERVER:OTHER:METAR:EDDF " + UtcDay() + "1250Z 27010KT 9999 Q1013", ""},
      {"$ARSERVER:ME:METAR", "*****> handleAR - Corvalink: Exception caught. Notify author."},
  };
  for (const Case& c : cases) {
    sent_ = server().LineCount();
    size_t lines = History().size();
    Deliver(c.line.c_str());
    EXPECT_EQ("#WXME:SERVER:EDDF", NextLine("#WX")) << c.line;
    auto history = History();
    if (c.history.empty()) {
      EXPECT_EQ(lines, history.size()) << c.line;
    } else {
      EXPECT_EQ(c.history, history.back()) << c.line;
    }
  }
  EXPECT_FALSE(HistoryContains("======> Local Metar updated"));
  EXPECT_EQ("", host().world.Metar().station);
}

// A pilot who connects long after opening the window gets the weather 10 s
// after the login, then every 300 s.
TEST_F(ServerMetarTest, FirstRequestComesTenSecondsAfterTheLogin) {
  PlaceAircraft(50.05, 8.58);
  OpenAndChooseAircraft();
  for (int i = 0; i < 12; ++i) Idle(10.0f);  // offline: the web download at 10 s
  auto requests = [&] {
    int n = 0;
    for (const std::string& line : server().Lines()) n += line.rfind("$AX", 0) == 0;
    return n;
  };
  ConnectAndAsk("EDDF");
  Idle(289.0f);
  server().SendLine("$PISERVER:ME:1");  // a marker answered behind anything queued
  RunUntil([&] { return server().WaitForLine("$PO", 0); }, 3000);
  EXPECT_EQ(1, requests());
  Idle(12.0f);
  ASSERT_TRUE(RunUntil([&] { return requests() == 2; }, 3000));
}

TEST_F(ServerMetarTest, NoRequestWhileTheConnectionIsNotUp) {
  PlaceAircraft(50.05, 8.58);
  ConnectAndLose("ME");
  RequestWeather(true, "EDDF");
  EXPECT_EQ(0, Queued());
}

}  // namespace
