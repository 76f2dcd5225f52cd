// The session window 'cvPS': search, the sessions found, connect, the
// players of the running session, the send interval and two indicators.
#pragma once

#include <cstdint>

#include "dplay/ComBase.h"

struct CSessionWindow {
  int searching = 0;
  int sendInterval = 150;
};
extern CSessionWindow g_sessionWindow;

void OpenSessionWindow();
int32_t OnSessionWindowEvent(uint32_t control, uint32_t event);
void SetSessionStatus(const char* text);
void SetSearchState(int searching);
void AddSessionLine(const WCHAR* name);
void FillSessionsView();
void RefreshPlayersView();
void ClearPlayersView();
