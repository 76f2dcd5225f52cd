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
// Error code 9 of the server: ask for the next nearest station.
void RequestNextStation();
// "$AR" lines; 1 when a station search was running.
int handleAR(CPacket* packet);
// The station a running search proposed last, or null without a search.
const char* StationFinderCurrent();
