// Module-wide objects of the plug-in frame, created at load.
#pragma once

#include <cstdint>

#include "platform/CriticalSection.h"

// The plug-in frame's values that live as long as the plug-in: one object,
// touched on the host thread only.
struct CPluginState {
  // Answered by HostGetPluginHandle in DLLInit; owner of every window we open.
  int32_t pluginHandle = 0;
  // Feet: subtracted from the own reported altitude, added to network pilots.
  int32_t altitudeCorrection = 0;
  // State of the help menu's toggle item.
  int32_t toggleFlag = 1;

  // Values that mirror settings.
  int32_t autoWeather = 1;           // "AutoWeather"
  int32_t peerVoiceFlag = 0;         // "EnableNATServer"
  int32_t trafficDistanceLimit = 0;  // "MPDistance", nautical miles

  // The idle loop's countdowns in seconds, lowered by the frame time.
  float peerSendCountdown = 0.1f;  // fires at <= 0
  float positionCountdown = 5.0f;  // fires below 0
  float weatherCountdown = 10.0f;  // set to 10 again at every main window creation

  // Back to the values at load.
  void Reset();
};
extern CPluginState g_pluginState;

// The main window's object: its open flag, owner and the history lock.
struct CMainWindow {
  bool created = false;  // mainWindowCreated
  int32_t owner = 0;
  platform::CriticalSection historyLock;  // never deleted
};
extern CMainWindow g_mainWindow;

// The two network line locks: from DLLInit to DLLKill.
extern platform::CriticalSection* g_csIncoming;
extern platform::CriticalSection* g_csOutgoing;
