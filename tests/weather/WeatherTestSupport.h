// Shared by the weather tests: dates for reports, the airport fixture, the
// aircraft's place and the METAR web server.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "host/Host.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LineServer.h"
#include "tests/support/TempDir.h"
#include "weather/Metar.h"

namespace corvatest {

// The UTC day of the month, "%02d", days from today.
inline std::string UtcDay(int daysFromToday = 0) {
  std::time_t t = std::time(nullptr) + std::time_t(daysFromToday) * 86400;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char day[8];
  std::snprintf(day, sizeof day, "%02d", utc.tm_mday);
  return day;
}

// The weather file the simulator reads, as the plug-in wrote it.
inline std::string MetarFileText() { return ReadWholeFile("METAR/CVMetarTemp.txt"); }

inline bool LoadAirportFixture() {
  return flyhost::Host::Get().airports.Load(CORVA_SOURCE_DIR "/tests/support/airports.json");
}

inline void PlaceAircraft(double latDeg, double lonDeg, double altFeet = 3000) {
  flyhost::Host::Get().world.UpdateUser([&](flyhost::UserAircraft& u) {
    u.position = SPosition{latDeg * 3600, lonDeg * 3600, altFeet};
    u.speedKnots = 0;
  });
}

// Base (PluginFixture or NetFixture) with the airport fixture loaded and an
// HTTP server of its own address set as "MetarWebServer"; downloads still
// running are stopped before the plug-in goes.
template <class Base>
class MetarWebFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_FALSE(this->HasFatalFailure());
    ASSERT_TRUE(LoadAirportFixture());
    http_ = std::make_unique<HttpServer>(LineServer::NextAddress(), 0);
    ASSERT_TRUE(http_->Start()) << http_->Error();
    this->host().settings.WriteString("Corvalink", "MetarWebServer", http_->Endpoint());
  }
  void TearDown() override {
    StopMetarDownloads();
    Base::TearDown();
    if (http_) http_->Stop();
  }

  std::unique_ptr<HttpServer> http_;
};

}  // namespace corvatest
