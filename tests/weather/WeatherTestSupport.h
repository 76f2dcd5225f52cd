// Shared by the weather tests: dates for reports, the airport fixture and
// the aircraft's place.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "host/Host.h"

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

inline bool LoadAirportFixture() {
  return flyhost::Host::Get().airports.Load(CORVA_SOURCE_DIR "/tests/support/airports.json");
}

inline void PlaceAircraft(double latDeg, double lonDeg, double altFeet = 3000) {
  flyhost::Host::Get().world.UpdateUser([&](flyhost::UserAircraft& u) {
    u.position = SPosition{latDeg * 3600, lonDeg * 3600, altFeet};
    u.speedKnots = 0;
  });
}

}  // namespace corvatest
