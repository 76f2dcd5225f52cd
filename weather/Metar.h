// METAR retrieval: from the server while connected, from the web otherwise.
#pragma once

class CTextString;

void DestroyStationFinder();
void RequestWeather(bool metar, const char* station);  // null station: the nearest airport
void StartMetarDownload(const char* station);          // null station: the nearest airport
// True once when a download has stored a new report; copies it out.
bool TakeDownloadedMetar(CTextString& report);
void ProcessMetar(CTextString& report);
