#include "p2p/SessionWindow.h"

#include <cstdlib>
#include <string>

#include "hostapi/HostCodes.h"
#include "hostapi/HostTable.h"
#include "p2p/AddressText.h"
#include "p2p/DPlaySession.h"
#include "p2p/HostList.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"

CSessionWindow g_sessionWindow;

namespace {
std::string s_savedStatus;  // the status from before the running search

void AddLine(uint32_t list, const char* col0, const char* col1) {
  HostListAddLine(kSessionWindow, list, 12);
  int32_t line = HostListGetCount(kSessionWindow, list) - 1;
  HostListSetCell(kSessionWindow, list, line, 0, col0);
  if (col1) HostListSetCell(kSessionWindow, list, line, 1, col1);
}

// Call it with 1 once per search: a second call would save the search text itself as the status to
// restore.
void ShowSearchState(int searching) {
  if (searching) {
    HostSetButtonText(kSessionWindow, sessionwin::kSearch, "Abort Search");
    char text[256] = "";
    HostGetLabelText(kSessionWindow, sessionwin::kStatus, text, sizeof text);
    s_savedStatus = text;
    SetSessionStatus("* Looking for Distant Host *");
  } else {
    HostSetButtonText(kSessionWindow, sessionwin::kSearch, "Start Search");
    if (!s_savedStatus.empty()) SetSessionStatus(s_savedStatus.c_str());
  }
}

void ConnectPressed() {
  if (!g_p2pState.session) return;
  int32_t line = HostListGetSelection(kSessionWindow, sessionwin::kSessions, 0);
  if (line >= 0) {
    char name[128] = "";
    HostListGetCell(kSessionWindow, sessionwin::kSessions, line, 0, name, sizeof name);
    DPlayLock lock;
    g_p2pState.session->ConnectToHost(name);
    return;
  }
  char text[128] = "";
  HostGetText(kSessionWindow, sessionwin::kAddress, text, sizeof text);
  if (!text[0]) return;
  bool taken;
  {
    DPlayLock lock;
    taken = g_p2pState.session->ConnectToHost(text);
  }
  if (taken) WriteSettingText(kKeyLastP2PDirectIP, text);
}

void SearchPressed() {
  CSessionWindow& w = g_sessionWindow;
  if (!g_p2pState.session) return;
  if (w.searching) {
    g_p2pState.session->StopHostSearch();
    w.searching = 0;
  } else {
    g_p2pState.session->Disconnect();
    HostListClear(kSessionWindow, sessionwin::kSessions);
    w.searching = SUCCEEDED(g_p2pState.session->StartHostSearch()) ? 1 : 0;
  }
  SetSearchState(w.searching);
}
}  // namespace

void OpenSessionWindow() {
  if (HostIsWindowOpen(kSessionWindow)) return;
  HostOpenWindow(kSessionWindow, "cvP2PSession.win", g_pluginState.pluginHandle);
  DPlayLock lock;
  FillSessionsView();
  RefreshPlayersView();
  HostSetCheckbox(kSessionWindow, sessionwin::kTransmitting, 0);
  if (g_p2pState.hosting) SetSessionStatus("* Hosting *");
}

void FillSessionsView() {
  // Whole, also when too long to dial: cut, it would name another host.
  char last[256] = "";
  ReadSettingText(kKeyLastP2PDirectIP, last, sizeof last);
  HostSetText(kSessionWindow, sessionwin::kAddress, last);
  if (!g_p2pState.hostList || g_p2pState.hostList->IsEmpty()) return;
  HostListClearColumns(kSessionWindow, sessionwin::kSessions);
  HostListClear(kSessionWindow, sessionwin::kSessions);
  HostListAddColumn(kSessionWindow, sessionwin::kSessions, 200, "Distant sessions");
  for (CDPHostEntry* e = g_p2pState.hostList->head; e; e = e->next)
    AddLine(sessionwin::kSessions, ToNarrow(e->sessionName.c_str(), 127).c_str(), nullptr);
}

void AddSessionLine(const WCHAR* name) {
  // Found hosts can arrive before FillSessionsView has set up the column, since that function
  // returns early on an empty host list.
  if (HostListGetColumnCount(kSessionWindow, sessionwin::kSessions) == 0)
    HostListAddColumn(kSessionWindow, sessionwin::kSessions, 200, "Distant sessions");
  AddLine(sessionwin::kSessions, ToNarrow(name, 127).c_str(), nullptr);
}

void RefreshPlayersView() {
  if (HostListGetColumnCount(kSessionWindow, sessionwin::kPlayers) == 0) {
    HostListAddColumn(kSessionWindow, sessionwin::kPlayers, 80, "Players");
    HostListAddColumn(kSessionWindow, sessionwin::kPlayers, 600, "IP");
  }
  HostListClear(kSessionWindow, sessionwin::kPlayers);
  if (!g_p2pState.playerList) return;
  for (CDPPlayer* p = g_p2pState.playerList->First(); p; p = g_p2pState.playerList->Next())
    AddLine(sessionwin::kPlayers, PeerCallsign(*p->peerInfo).c_str(), p->addressText);
}

void ClearPlayersView() { HostListClear(kSessionWindow, sessionwin::kPlayers); }

void SetSessionStatus(const char* text) {
  if (text) HostSetLabelText(kSessionWindow, sessionwin::kStatus, text);
}

void SetSearchState(int searching) {
  ShowSearchState(searching);
  g_sessionWindow.searching = searching;
}

int32_t OnSessionWindowEvent(uint32_t control, uint32_t event) {
  if (control == sessionwin::kSendInterval && event == kEventValue) {
    char text[32] = "";
    HostGetLabelText(kSessionWindow, sessionwin::kSendIntervalLabel, text, sizeof text);
    g_sessionWindow.sendInterval = std::atoi(text);
    if (g_p2pState.session)
      g_p2pState.session->SetSendInterval(unsigned(g_sessionWindow.sendInterval));
    return 0;
  }
  if (event != kEventAction) return 0;
  switch (control) {
    case sessionwin::kClose: HostCloseWindow(kSessionWindow); break;
    case sessionwin::kConnect: ConnectPressed(); break;
    case sessionwin::kSearch: SearchPressed(); break;
    default: break;
  }
  return 0;
}
