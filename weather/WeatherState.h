// The weather state that lives as long as the plug-in: one
// object, touched on the host thread only (the web download hands its result
// over through its own lock, weather/MetarDownload.cpp).
#pragma once

#include <string>

#include "hostapi/HostTable.h"

class CStationFinder;

struct CWeatherState {
  // The last answer of HostFindNearestAirport: the filter raises the cloud
  // bases of reports for this airport by its elevation.
  NearestAirport nearestAirport{};
  // The station whose METAR was asked for last.
  std::string wantedStation;
  // The running search for the next-nearest station; at most one, none at load.
  CStationFinder* stationFinder = nullptr;
  // Stations the running search has proposed (bounded by kFallbackStations).
  int fallbackSteps = 0;
  // Why the weather file was last refused, told once; empty after a write.
  std::string weatherFileRefusal;
  // The last report written to the weather file, as one line (for the live map).
  std::string lastMetar;
  // The timer's download found no web server set, and the pilot was told.
  bool toldNoWebServer = false;

  // Back to the values at load; a running search is ended.
  void Reset();
};
extern CWeatherState g_weatherState;
