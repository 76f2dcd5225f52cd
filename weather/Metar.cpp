#include "weather/Metar.h"

void DestroyStationFinder() {}
void RequestWeather(bool, const char*) {}
void StartMetarDownload(const char*) {}
bool TakeDownloadedMetar(CTextString&) { return false; }
void ProcessMetar(CTextString&) {}
