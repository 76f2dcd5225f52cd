// The per-frame callback and its timers.
#pragma once

#include <cstdint>

class CTextString;

// Its countdowns are in g_pluginState (plugin/PluginState.h).
void DLLIdle(float elapsedSeconds);

// The calls the loop makes into the other subsystems, in one table so that a
// test can put a failing step in place of a real one.
struct IdleSteps {
  bool (*p2pActive)();
  void (*p2pWhatsNew)();
  void (*p2pSendPosition)();
  void (*p2pLock)();
  void (*p2pUnlock)();
  bool (*p2pAircraftPending)();
  void (*p2pClearAircraftPending)();
  void (*p2pCreateNewPlayerAircraft)();
  void (*pollConnection)();
  bool (*connectionExists)();
  bool (*connected)();
  bool (*connectionLost)();
  uint32_t (*connectionNumber)();
  void (*disconnectFromNetwork)();
  void (*handleIncomingMessage)();
  bool (*incomingWaiting)();
  float (*trackComFrequency)();
  void (*updateFlyParameters)();
  void (*handlePositionUpdate)();
  void (*destroyStationFinder)();
  void (*requestWeather)(bool metar, const char* station);
  void (*startMetarDownload)(const char* station);
  bool (*takeDownloadedMetar)(CTextString& report);
  void (*processMetar)(CTextString& report);
};
extern IdleSteps g_idleSteps;
