// One search for the next-nearest reporting station, walking outward from
// where the aircraft was when the search began.
#pragma once

#include "hostapi/HostTable.h"

class CStationFinder {
 public:
  // Takes the host's airport list; the excluded station is never proposed.
  CStationFinder(const SPosition& position, const char* excluded);
  ~CStationFinder();  // gives the list back
  CStationFinder(const CStationFinder&) = delete;
  CStationFinder& operator=(const CStationFinder&) = delete;

  // The nearest airport more than 0.1 NM beyond the last proposal and
  // within 1000 NM (the first in list order at equal distance), or null.
  const char* Next();
  const char* Current() const { return current_; }
  float Distance() const { return distance_; }  // NM

 private:
  SPosition position_;
  char excluded_[8];
  AirportNode* airports_;
  char current_[8] = "";
  float distance_ = 0;
};
