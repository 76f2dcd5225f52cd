#include "weather/Metar.h"

#include "net/Handler.h"

void DestroyStationFinder() {}
void RequestWeather(bool, const char*) {}
void StartMetarDownload(const char*) {}
bool TakeDownloadedMetar(CTextString&) { return false; }
void ProcessMetar(CTextString&) {}
void RequestNextStation() {}
const char* StationFinderCurrent() { return nullptr; }

int handleAR(CPacket*) {
  int searching = StationFinderCurrent() ? 1 : 0;
  RunHandler("*****> handleAR - Corvalink: Exception caught. Notify author.", [] {});
  return searching;
}
