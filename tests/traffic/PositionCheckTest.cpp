// The check of outside positions: the host's longitudes (0 to 360°) and the
// network's (-180 to 180°) pass, places off the earth do not.
#include <gtest/gtest.h>

#include <limits>

#include "traffic/PositionCheck.h"

namespace {

TEST(PositionCheckTest, PlacesOnTheEarthInBothLongitudeConventionsPass) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double latDeg, lonDeg, alt;
    bool plausible;
  } cases[] = {
      {"Frankfurt", 50.03, 8.57, 3500, true},
      {"KJFK as the host gives it", 40.64, 286.22, 13, true},
      {"KJFK as the network gives it", 40.64, -73.78, 13, true},
      {"just west of Greenwich, host", 51.48, 359.99, 100, true},
      {"the date line, host", -17.0, 180.01, 3000, true},
      {"the ends of the range", -90.0, 360.0, 200000, true},
      {"the other ends", 90.0, -180.0, -2000, true},
      {"beyond 360", 10.0, 360.01, 3000, false},
      {"beyond -180", 10.0, -180.01, 3000, false},
      {"beyond the pole", 90.01, 8.0, 3000, false},
      {"below the ground", 10.0, 8.0, -2000.5, false},
      {"in space", 10.0, 8.0, 200000.5, false},
      {"latitude NaN", nan, 8.0, 3000, false},
      {"longitude NaN", 10.0, nan, 3000, false},
      {"altitude NaN", 10.0, 8.0, nan, false},
      {"longitude infinite", 10.0, inf, 3000, false},
      {"latitude infinite", -inf, 8.0, 3000, false},
  };
  for (const Case& c : cases) {
    // The table is in degrees but SPosition counts arc seconds, so 286.22 becomes 1030392; the
    // altitude goes in unscaled.
    SPosition p{c.latDeg * 3600, c.lonDeg * 3600, c.alt};
    EXPECT_EQ(c.plausible, PlausibleHostPosition(p)) << c.what;
  }
}

}  // namespace
