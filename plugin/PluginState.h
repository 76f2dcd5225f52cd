// Module-wide objects of the plug-in frame, created at load.
#pragma once

#include <cstdint>

#include "platform/CriticalSection.h"

// Answered by HostGetPluginHandle in DLLInit; owner of every window we open.
extern int32_t g_pluginHandle;

// The main window's object: its open flag, owner and the history lock.
struct CMainWindow {
  bool created = false;  // mainWindowCreated
  int32_t owner = 0;
  platform::CriticalSection historyLock;  // never deleted
};
extern CMainWindow g_mainWindow;

// Feet: subtracted from the own reported altitude, added to network pilots.
extern int32_t g_altitudeCorrection;
// State of the help menu's toggle item.
extern int32_t g_toggleFlag;

// Values that mirror settings.
extern int32_t g_autoWeather;           // "AutoWeather", 1 at load
extern int32_t g_peerVoiceFlag;         // "EnableNATServer", 0 at load
extern int32_t g_trafficDistanceLimit;  // "MPDistance", nautical miles, 0 at load

// The two network line locks: from DLLInit to DLLKill.
extern platform::CriticalSection* g_csIncoming;
extern platform::CriticalSection* g_csOutgoing;

void OpenMainWindow();
