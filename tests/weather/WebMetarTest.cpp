// The METAR web download while no connection exists, through the HTTP
// fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LineServer.h"
#include "tests/support/PluginFixture.h"
#include "tests/weather/WeatherTestSupport.h"
#include "text/CTextString.h"
#include "weather/Metar.h"
#include "weather/MetarDownload.h"

namespace {

using namespace corvatest;

class WebMetarTest : public MetarWebFixture<PluginFixture> {
 protected:
  void SetUp() override {
    MetarWebFixture::SetUp();
    PlaceAircraft(50.05, 8.58);
    ChoosePluginMenu();
  }
  static bool DownloadsEnd(int milliseconds = 5000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      if (RunningMetarDownloads() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RunningMetarDownloads() == 0;
  }
};

TEST_F(WebMetarTest, NearestAirportAfterTenSecondsThenEveryFiveMinutes) {
  http_->Answer("/network/metar.asp?id=EDDF",
                "EDDF " + UtcDay() + "1250Z 27010KT 9999 FEW020 BKN045 13/08 Q1013 NOSIG\n");
  Idle(9.9f);
  EXPECT_FALSE(http_->WaitForRequests(1, 300));
  Idle(0.2f);
  ASSERT_TRUE(http_->WaitForRequests(1, 3000));
  ASSERT_TRUE(DownloadsEnd());
  Idle(0.03f);  // the host thread takes the report
  EXPECT_TRUE(HistoryContains("======> Local Metar updated"));
  auto metar = host().world.Metar();
  EXPECT_EQ("EDDF", metar.station);
  EXPECT_EQ((std::vector<std::string>{"FEW023", "BKN048"}), metar.clouds);
  EXPECT_EQ("A2991", metar.pressure);
  EXPECT_STREQ("EDDF", WantedStation());

  Idle(299.0f);
  EXPECT_FALSE(http_->WaitForRequests(2, 300));
  Idle(1.5f);
  EXPECT_TRUE(http_->WaitForRequests(2, 3000));
}

TEST_F(WebMetarTest, NothingIsFetchedWithAutoWeatherOff) {
  g_pluginState.autoWeather = 0;
  Idle(11.0f);
  Idle(301.0f);
  EXPECT_FALSE(http_->WaitForRequests(1, 500));
}

TEST_F(WebMetarTest, AnswersAreTakenWholeUpTo1024Bytes) {
  std::string head = "EDDF " + UtcDay() + "1250Z 27010KT";
  struct Case {
    std::string body, taken;
    bool ready;
  } cases[] = {
      {head + std::string(2000, 'X'), (head + std::string(2000, 'X')).substr(0, 1024), true},
      {head + std::string(1024 - head.size(), 'Y'), head + std::string(1024 - head.size(), 'Y'),
       true},
      {"abc", "", false},  // three characters or fewer are no report
  };
  for (const Case& c : cases) {
    http_->Answer("/network/metar.asp?id=EDDF", c.body);
    StartMetarDownload("EDDF");
    ASSERT_TRUE(DownloadsEnd());
    CTextString report;
    EXPECT_EQ(c.ready, TakeDownloadedMetar(report)) << c.body.size();
    EXPECT_EQ(c.taken, std::string(report.Text())) << c.body.size();
    EXPECT_FALSE(TakeDownloadedMetar(report));  // handed over once
  }
}

TEST_F(WebMetarTest, StationCanOnlyBeTheValueOfId) {
  StartMetarDownload("ED DF&id=X/../#?");
  ASSERT_TRUE(http_->WaitForRequests(1, 3000));
  EXPECT_EQ("/network/metar.asp?id=ED%20DF%26id%3DX%2F..%2F%23%3F", http_->Requests()[0].target);
}

TEST_F(WebMetarTest, ASilentServerLeavesTheFramesRunningAndTheThreadEnds) {
  http_->SetSilent(true);
  SetMetarDownloadTimeouts(500, 1500);
  StartMetarDownload("EDDF");
  ASSERT_TRUE(http_->WaitForRequests(1, 3000));
  for (int i = 0; i < 10; ++i) Idle(0.03f);
  EXPECT_EQ(1, RunningMetarDownloads());  // the frames ran while it waited
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_TRUE(HistoryContains("Failed to access INTERNET, check your connection !"));
}

TEST_F(WebMetarTest, UnloadEndsAWaitingDownload) {
  http_->SetSilent(true);
  StartMetarDownload("EDDF");  // time-outs of 10 and 20 s
  ASSERT_TRUE(http_->WaitForRequests(1, 3000));
  StopMetarDownloads();
  EXPECT_EQ(0, RunningMetarDownloads());
  EXPECT_FALSE(HistoryContains("Failed to access INTERNET, check your connection !"));
}

// A redirect could send the download to any host and port, also one on
// the pilot's own network: none is followed, and the history says so.
TEST_F(WebMetarTest, RedirectsAreNotFollowedAndSaySo) {
  HttpServer elsewhere(LineServer::NextAddress(), 0);
  ASSERT_TRUE(elsewhere.Start()) << elsewhere.Error();
  const std::string report = "EDDF " + UtcDay() + "1250Z 27010KT 9999 Q1013";
  elsewhere.Answer("/network/metar.asp?id=EDDF", report);
  http_->Answer("/here", report);
  struct Case {
    int status;
    std::string location;
  } cases[] = {
      {302, "http://" + elsewhere.Endpoint() + "/network/metar.asp?id=EDDF"},
      {301, "http://" + elsewhere.Endpoint() + "/network/metar.asp?id=EDDF"},
      {307, "http://" + http_->Endpoint() + "/here"},  // the same host: not followed either
      {308, "/here"},
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    http_->Redirect("/network/metar.asp?id=EDDF", c.status, c.location);
    size_t lines = History().size();
    StartMetarDownload("EDDF");
    ASSERT_TRUE(DownloadsEnd());
    EXPECT_EQ(++requests, http_->Requests().size()) << "only the first request";
    CTextString taken;
    EXPECT_FALSE(TakeDownloadedMetar(taken));
    ASSERT_EQ(lines + 1, History().size());
    EXPECT_EQ("No METAR for EDDF: the web server sent a redirect, which is not followed",
              History().back());
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
  elsewhere.Stop();
}

// A web server with no report for any station (a 404 page for each): the
// walk asks for the nearest and then at most the ten next-nearest, one
// after another, and says when it gives up.
TEST_F(WebMetarTest, AFallbackWalkAsksTheTenNextNearestStationsAtMost) {
  std::vector<flyhost::Airport> airports;
  for (int i = 0; i < 20; ++i) {
    char ident[8];
    std::snprintf(ident, sizeof ident, "EA%02d", i);
    airports.push_back({ident, SPosition{50.0 * 3600 + i * 60, 8.0 * 3600, 300}});
  }
  host().airports.Set(airports);
  PlaceAircraft(50.0, 8.0);
  http_->SetDefault("<html>Not Found</html>");
  SetMetarFallbackPause(0);
  StartMetarDownload(nullptr);
  const std::string gaveUp =
      "No usable METAR from the 10 nearest stations; the weather stays as it was";
  for (int i = 0; i < 1000 && !HistoryContains(gaveUp); ++i) {
    Idle(0.03f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(HistoryContains(gaveUp));
  ASSERT_TRUE(DownloadsEnd());
  for (int i = 0; i < 10; ++i) Idle(0.03f);
  auto requests = http_->Requests();
  ASSERT_EQ(11u, requests.size());
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ("/network/metar.asp?id=" + airports[i].ident, requests[i].target) << i;
  EXPECT_EQ(1, HistoryCount(gaveUp));
}

// A fallback step waits its pause; a request made meanwhile replaces it.
TEST_F(WebMetarTest, AFallbackStepWaitsAndANewRequestReplacesIt) {
  SetMetarFallbackPause(60000);
  http_->SetDefault("<html>Not Found</html>");
  http_->Answer("/network/metar.asp?id=EDHL", "EDHL " + UtcDay() + "1250Z 27010KT 9999 Q1013");
  StartMetarDownload("EDDF");
  ASSERT_TRUE(DownloadsEnd());
  Idle(0.03f);  // the 404 page is judged: the next station is asked for after the pause
  EXPECT_FALSE(http_->WaitForRequests(2, 500));
  EXPECT_EQ(1, RunningMetarDownloads());
  StartMetarDownload("EDHL");
  ASSERT_TRUE(http_->WaitForRequests(2, 3000));
  EXPECT_EQ("/network/metar.asp?id=EDHL", http_->Requests()[1].target);
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_EQ(2u, http_->Requests().size());
}

// ".MT" typed again and again while a download waits for a slow server:
// one download at a time, and only the last station typed is asked next.
TEST_F(WebMetarTest, ManyMetarCommandsRunOneDownloadAtATime) {
  http_->SetSilent(true);
  SetMetarDownloadTimeouts(300, 800);
  for (int i = 1; i <= 300; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, ".MT S%03d", i);
    Enter(line);
    EXPECT_LE(RunningMetarDownloads(), 1);
  }
  ASSERT_TRUE(DownloadsEnd());
  auto requests = http_->Requests();
  // The first may already have been replaced before its thread took it.
  ASSERT_GE(requests.size(), 1u);
  ASSERT_LE(requests.size(), 2u);
  EXPECT_EQ("/network/metar.asp?id=S300", requests.back().target);
}

// "MetarWebServer" as a pilot types it: "http://host" is the host; what is
// no host or host:port is refused when the main window opens, saying what
// is expected.
TEST_F(WebMetarTest, TheWebServerSettingIsAHostOrHostAndPort) {
  const std::string refused =
      "\" is not used: a host name or host:port (port 1 to 65535) is expected, such as "
      "metar.example.net or metar.example.net:8080";
  struct Case {
    const char* setting;
    const char* server;  // empty: refused (or not set)
  } cases[] = {
      {"metar.example.net", "metar.example.net"},
      {"metar.example.net:8080", "metar.example.net:8080"},
      {"http://metar.example.net", "metar.example.net"},
      {" HTTP://metar.example.net:8080/ ", "metar.example.net:8080"},
      {"host:99999", ""},
      {"host:0", ""},
      {"host:", ""},
      {"https://metar.example.net", ""},
      {"metar.example.net/metar", ""},
      {"http://metar.example.net/metar", ""},
      {"user@host", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    host().settings.WriteString("Corvalink", "MetarWebServer", c.setting);
    HostCloseWindow(FourCC("cvMN"));
    ChoosePluginMenu();
    EXPECT_EQ(c.server, MetarWebServer(false));
    std::string line = "MetarWebServer \"" + std::string(c.setting) + refused;
    EXPECT_EQ(*c.server || !*c.setting ? 0 : 1, HistoryCount(line));
  }
  // The download goes to the host so named.
  host().settings.WriteString("Corvalink", "MetarWebServer", "http://" + http_->Endpoint() + "/");
  StartMetarDownload("EDDF");
  EXPECT_TRUE(http_->WaitForRequests(1, 3000));
}

TEST_F(WebMetarTest, NoServerAnsweringIsReported) {
  host().settings.WriteString("Corvalink", "MetarWebServer", LineServer::NextAddress() + ":1");
  StartMetarDownload("EDDF");
  ASSERT_TRUE(DownloadsEnd());
  EXPECT_TRUE(HistoryContains("Failed to access INTERNET, check your connection !"));
}

}  // namespace
