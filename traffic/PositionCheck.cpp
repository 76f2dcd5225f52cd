#include "traffic/PositionCheck.h"

#include <cmath>

namespace {
// Arc-seconds and feet: a little beyond the earth's surface and air.
constexpr double kMaxLat = 90.0 * 3600.0;
constexpr double kMinLon = -180.0 * 3600.0;
constexpr double kMaxLon = 360.0 * 3600.0;
constexpr double kMinAlt = -2000.0;
constexpr double kMaxAlt = 200000.0;
}  // namespace

bool PlausibleHostPosition(const SPosition& p) {
  // Comparisons are false for NaN, so only finite numbers pass.
  return std::fabs(p.lat) <= kMaxLat && p.lon >= kMinLon && p.lon <= kMaxLon && p.alt >= kMinAlt &&
         p.alt <= kMaxAlt;
}
