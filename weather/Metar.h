// METAR retrieval: from the server while connected, from the web otherwise.
#pragma once

class CPacket;
class CTextString;

void DestroyStationFinder();
void RequestWeather(bool metar, const char* station);  // null station: the nearest airport
void StartMetarDownload(const char* station);          // null station: the nearest airport
// True once when a download has stored a new report; copies it out.
bool TakeDownloadedMetar(CTextString& report);
void ProcessMetar(CTextString& report);
// Web fallback: the next nearest four-letter station.
void DownloadNextStation();
// Error code 9 of the server: ask for the next nearest station.
void RequestNextStation();
// "$AR" lines; 1 when a station search was running.
int handleAR(CPacket* packet);
// The "$AR" line's handler: handleAR, then the next weather request.
void handleARAndRequestWeather(CPacket* packet);
// The station a running search proposed last, or null without a search.
const char* StationFinderCurrent();

// The airport whose weather is wanted (host thread).
const char* WantedStation();
void SetWantedStation(const char* station);

// Ends every running download and waits for it (unload).
void StopMetarDownloads();
