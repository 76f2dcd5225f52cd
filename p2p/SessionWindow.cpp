#include "p2p/SessionWindow.h"

#include <cstdlib>
#include <string>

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
constexpr uint32_t kStatus = FourCC("stLb");
constexpr uint32_t kSearch = FourCC("aSHo");
constexpr uint32_t kSessions = FourCC("sLis");
constexpr uint32_t kAddress = FourCC("IpEd");
constexpr uint32_t kPlayers = FourCC("plaL");

std::string g_savedStatus;  // the status from before the running search

void AddLine(uint32_t list, const char* col0, const char* col1) {
  HostListAddLine(kSessionWindow, list, 12);
  int32_t line = HostListGetCount(kSessionWindow, list) - 1;
  HostListSetCell(kSessionWindow, list, line, 0, col0);
  if (col1) HostListSetCell(kSessionWindow, list, line, 1, col1);
}

void ShowSearchState(int searching) {
  if (searching) {
    HostSetButtonText(kSessionWindow, kSearch, "Abort Search");
    char text[256] = "";
    HostGetLabelText(kSessionWindow, kStatus, text, sizeof text);
    g_savedStatus = text;
    SetSessionStatus("* Looking for Distant Host *");
  } else {
    HostSetButtonText(kSessionWindow, kSearch, "Start Search");
    if (!g_savedStatus.empty()) SetSessionStatus(g_savedStatus.c_str());
  }
}

void ConnectPressed() {
  if (!g_pDPlaySession) return;
  int32_t line = HostListGetSelection(kSessionWindow, kSessions, 0);
  if (line >= 0) {
    char name[128] = "";
    HostListGetCell(kSessionWindow, kSessions, line, 0, name, sizeof name);
    DPlayLock lock;
    g_pDPlaySession->ConnectToHost(name);
    return;
  }
  char text[128] = "";
  HostGetText(kSessionWindow, kAddress, text, sizeof text);
  if (!text[0]) return;
  {
    DPlayLock lock;
    g_pDPlaySession->ConnectToHost(text);
  }
  WriteSettingText(kKeyLastP2PDirectIP, text);
}

void SearchPressed() {
  CSessionWindow& w = g_sessionWindow;
  if (!g_pDPlaySession) return;
  if (w.searching) {
    g_pDPlaySession->StopHostSearch();
    w.searching = 0;
  } else {
    g_pDPlaySession->Disconnect();
    HostListClear(kSessionWindow, kSessions);
    w.searching = SUCCEEDED(g_pDPlaySession->StartHostSearch()) ? 1 : 0;
  }
  SetSearchState(w.searching);
}
}  // namespace

void OpenSessionWindow() {
  if (HostIsWindowOpen(kSessionWindow)) return;
  HostOpenWindow(kSessionWindow, "cvP2PSession.win", g_pluginHandle);
  DPlayLock lock;
  FillSessionsView();
  RefreshPlayersView();
  HostSetCheckbox(kSessionWindow, FourCC("voTr"), 0);
  if (g_bHosting) SetSessionStatus("* Hosting *");
}

void FillSessionsView() {
  char last[16] = "";
  ReadSettingText(kKeyLastP2PDirectIP, last, sizeof last);
  HostSetText(kSessionWindow, kAddress, last);
  if (!g_pHostList || g_pHostList->IsEmpty()) return;
  HostListClearColumns(kSessionWindow, kSessions);
  HostListClear(kSessionWindow, kSessions);
  HostListAddColumn(kSessionWindow, kSessions, 200, "Distant sessions");
  for (CDPHostEntry* e = g_pHostList->head; e; e = e->next)
    AddLine(kSessions, ToNarrow(e->sessionName.c_str(), 127).c_str(), nullptr);
}

void AddSessionLine(const WCHAR* name) {
  if (HostListGetColumnCount(kSessionWindow, kSessions) == 0)
    HostListAddColumn(kSessionWindow, kSessions, 200, "Distant sessions");
  AddLine(kSessions, ToNarrow(name, 127).c_str(), nullptr);
}

void RefreshPlayersView() {
  if (HostListGetColumnCount(kSessionWindow, kPlayers) == 0) {
    HostListAddColumn(kSessionWindow, kPlayers, 80, "Players");
    HostListAddColumn(kSessionWindow, kPlayers, 600, "IP");
  }
  HostListClear(kSessionWindow, kPlayers);
  if (!g_pDPPlayerList) return;
  for (CDPPlayer* p = g_pDPPlayerList->First(); p; p = g_pDPPlayerList->Next())
    AddLine(kPlayers, PeerCallsign(*p->peerInfo).c_str(), p->addressText);
}

void ClearPlayersView() { HostListClear(kSessionWindow, kPlayers); }

void SetSessionStatus(const char* text) {
  if (text) HostSetLabelText(kSessionWindow, kStatus, text);
}

void SetSearchState(int searching) {
  ShowSearchState(searching);
  g_sessionWindow.searching = searching;
}

int32_t OnSessionWindowEvent(uint32_t control, uint32_t event) {
  if (control == FourCC("sFrq") && event == FourCC("valu")) {
    char text[32] = "";
    HostGetLabelText(kSessionWindow, FourCC("prVa"), text, sizeof text);
    g_sessionWindow.sendInterval = std::atoi(text);
    if (g_pDPlaySession) g_pDPlaySession->SetSendInterval(unsigned(g_sessionWindow.sendInterval));
    return 0;
  }
  if (event != FourCC("actn")) return 0;
  switch (control) {
    case FourCC("okBn"): HostCloseWindow(kSessionWindow); break;
    case FourCC("cTSe"): ConnectPressed(); break;
    case FourCC("aSHo"): SearchPressed(); break;
    default: break;
  }
  return 0;
}
