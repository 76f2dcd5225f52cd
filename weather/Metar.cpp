#include "weather/Metar.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "net/Connection.h"
#include "platform/HostThread.h"
#include "platform/Time.h"
#include "plugin/Fence.h"
#include "plugin/FlyParameters.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Send.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "text/CTextString.h"
#include "text/UpperCase.h"
#include "weather/MetarFile.h"
#include "weather/StationFinder.h"
#include "weather/WeatherState.h"
#include "wire/Weather.h"

namespace {

SPosition AircraftPosition() {
  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  SPosition position{};
  HostGetObjectPosition(&aircraft, &position);
  return position;
}

// The next proposal of the running search (made when there is none) that
// has four characters, or empty when the search has run out.
// The walk ends after kFallbackStations proposals, said once.
std::string NextFourLetterStation() {
  platform::AssertHostThread();
  CStationFinder*& finder = g_weatherState.stationFinder;
  if (!finder) {
    // The position is taken once, when the search starts. Later steps go on from there even if the
    // aircraft has moved.
    finder = new CStationFinder(AircraftPosition(), WantedStation());
    g_weatherState.fallbackSteps = 0;
  }
  if (g_weatherState.fallbackSteps >= kFallbackStations) {
    // The increment inside the test makes the message appear once: the first call past the limit
    // finds 10, speaks and leaves 11. Later calls find 11 or more and return empty in silence.
    if (g_weatherState.fallbackSteps++ == kFallbackStations)
      ShowMessage(("No usable METAR from the " + std::to_string(kFallbackStations) +
                   " nearest stations; the weather stays as it was")
                      .c_str());
    return {};
  }
  for (const char* next = finder->Next(); next; next = finder->Next()) {
    // Identifiers of another length are passed over and do not count towards the limit.
    if (std::strlen(next) == 4) {
      ++g_weatherState.fallbackSteps;
      return next;
    }
  }
  return {};
}

}  // namespace

// The pointer is into the stored string and is good only until the next SetWantedStation.
const char* WantedStation() { return g_weatherState.wantedStation.c_str(); }
void SetWantedStation(const char* station) {
  g_weatherState.wantedStation = station ? station : "";
}

void DestroyStationFinder() {
  platform::AssertHostThread();
  delete g_weatherState.stationFinder;
  // Null means that no search is running: handleAR reports it so, and the next step starts a new
  // search with its count at 0.
  g_weatherState.stationFinder = nullptr;
}

const char* StationFinderCurrent() {
  platform::AssertHostThread();
  return g_weatherState.stationFinder ? g_weatherState.stationFinder->Current() : nullptr;
}

void RequestWeather(bool metar, const char* station) {
  platform::AssertHostThread();
  if (!IsConnected()) return;
  std::string wanted;
  if (station) {
    wanted = station;
  } else {
    float distance = 0;
    HostFindNearestAirport(&g_flyParameters.position, &g_weatherState.nearestAirport, &distance);
    SetWantedStation(g_weatherState.nearestAirport.ident);
    wanted = g_weatherState.nearestAirport.ident;
  }
  if (metar)
    QueueIfConnected(NewPacket(wire::MetarRequest{g_identity.callsign, wanted}).release());
  else
    QueueIfConnected(NewPacket(wire::WeatherRequest{g_identity.callsign, wanted}).release());
}

int handleAR(const wire::MetarAnswerView& answer) {
  int searching = g_weatherState.stationFinder ? 1 : 0;
  Fenced("*****> handleAR - Corvalink: Exception caught. Notify author.", [&] {
    answer.Sender();
    std::string_view recipient = answer.Recipient();
    std::string_view type = answer.Kind();
    std::string report(answer.Report());
    if (recipient != g_identity.callsign) return;
    if (type == "METAR") {
      CTextString text(report.c_str());
      ProcessMetar(text);
    }
    PlayAttentionSound();
  });
  return searching;
}

void ProcessMetar(CTextString& report) {
  platform::AssertHostThread();
  std::time_t now = std::time(nullptr);
  std::tm utc = platform::UtcCalendar(now);
  char today[8];
  std::snprintf(today, sizeof today, "%02d", utc.tm_mday);

  const char* text = report.Text();
  bool missing = std::strncmp(text, "No METAR", 8) == 0;
  // The day digits of the time group after a four-letter station.
  if (missing || *report.At(5) != today[0] || *report.At(6) != today[1]) {
    if (MetarWebServer(false).empty()) {
      // Nowhere else to ask: the pilot hears why the weather stays.
      ShowMessage((std::string("No METAR for ") + WantedStation() + ": the server's report is " +
                   (missing ? "missing" : "not from today") +
                   " and no web server is set (setting MetarWebServer)")
                      .c_str());
      return;
    }
    DownloadNextStation();
    return;
  }
  if (g_weatherState.stationFinder) {
    char line[160];
    std::snprintf(line, sizeof line, "METAR of %.4s will be used for %s (%.0f NM)", text,
                  WantedStation(), double(g_weatherState.stationFinder->Distance()));
    ShowMessage(line);
    PlayAttentionSound();
  }
  ApplyMetar(report);
}

void DownloadNextStation() {
  std::string station = NextFourLetterStation();
  if (station.empty()) return;
  station = UpperCase(station);
  StartFallbackDownload(station.c_str());
}

// The server's counterpart to DownloadNextStation. Both advance the same search and share its
// limit.
void RequestNextStation() {
  std::string station = NextFourLetterStation();
  if (!station.empty()) RequestWeather(true, station.c_str());
}

void handleARAndRequestWeather(const wire::MetarAnswerView& answer) {
  int searching = handleAR(answer);
  RequestWeather(false, searching == 1 ? StationFinderCurrent() : nullptr);
}
