// METAR retrieval: from the server while connected, from the web otherwise.
#pragma once

#include <string>

#include "wire/Weather.h"

class CTextString;

// How many stations one fallback walk asks for at most: beyond the tenth
// nearest the report would rarely be the local weather, and a server that
// has none for any station is asked at most this often.
constexpr int kFallbackStations = 10;

void DestroyStationFinder();
void RequestWeather(bool metar, const char* station);  // null station: the nearest airport
// One download runs at a time; a request made meanwhile waits, and a newer
// one replaces it.
void StartMetarDownload(const char* station);  // null station: the nearest airport
// The same after the fallback pause (5 s), so that a web server that has no
// report for any station is not asked for one after another at once.
void StartFallbackDownload(const char* station);
// True once when a download has stored a new report; copies it out.
bool TakeDownloadedMetar(CTextString& report);
void ProcessMetar(CTextString& report);
// Web fallback: the next nearest four-letter station, at most the
// kFallbackStations nearest of one walk.
void DownloadNextStation();
// Error code 9 of the server: ask for the next nearest station.
void RequestNextStation();
// "$AR" lines; 1 when a station search was running.
int handleAR(const wire::MetarAnswerView& answer);
// The "$AR" line's handler: handleAR, then the next weather request.
void handleARAndRequestWeather(const wire::MetarAnswerView& answer);
// The station a running search proposed last, or null without a search.
const char* StationFinderCurrent();

// The airport whose weather is wanted (host thread).
const char* WantedStation();
void SetWantedStation(const char* station);

// The setting "MetarWebServer" as "host" or "host:port" ("http://host" is
// taken as "host"); empty when it is not set or not such a text, which, with
// tell, the history says so and what is expected.
std::string MetarWebServer(bool tell);

// Ends every running download and waits for it (unload).
void StopMetarDownloads();
