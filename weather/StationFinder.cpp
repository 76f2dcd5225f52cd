/*
 * Walks outward through the host's airport list, one proposal per call: each call rescans the
 * whole list for the nearest airport beyond distance_, which then becomes the new lower bound.
 */
#include "weather/StationFinder.h"

#include <cstring>

#include "plugin/HostApi.h"
#include "text/FixedText.h"

namespace {
constexpr double kNauticalMilesPerFoot = 0.00016458196;
constexpr double kSearchLimit = 1000;  // NM
}  // namespace

CStationFinder::CStationFinder(const SPosition& position, const char* excluded)
    : position_(position), airports_(HostGetAirportList()) {
  CopyField(excluded_, excluded);
}

CStationFinder::~CStationFinder() { HostFreeAirportList(airports_); }

const char* CStationFinder::Next() {
  // After a proposal at 12 NM the bound is 12.1, so that airport and any at 12.05 are passed over.
  distance_ += 0.1f;
  double best = kSearchLimit;
  bool found = false;
  for (const AirportNode* node = airports_; node; node = node->next) {
    if (std::strcmp(node->ident, excluded_) == 0) continue;
    double d = HostGetDistance(&position_, &node->position) * kNauticalMilesPerFoot;
    if (d > distance_ && d < best) {
      best = d;
      CopyField(current_, node->ident);
      found = true;
    }
  }
  if (!found) return nullptr;
  distance_ = float(best);
  return current_;
}
