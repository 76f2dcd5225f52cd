#include "ui/MainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atc/ATCList.h"
#include "net/Connection.h"
#include "p2p/P2PSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Windows.h"
#include "traffic/PilotList.h"
#include "ui/AircraftWindow.h"
#include "ui/CommandLine.h"
#include "ui/FlightPlan.h"
#include "ui/MainWindowOptions.h"
#include "weather/Metar.h"

namespace {

constexpr uint32_t kPilotPopup = FourCC("spMg");

bool OpenIfClosed(uint32_t window, const char* file) {
  if (HostIsWindowOpen(window)) return false;
  HostOpenWindow(window, file, g_pluginHandle);
  return true;
}

void PrivateMessageShortcut() {
  char selected[20] = "";
  HostPopupGetSelection(kMainWindow, kPilotPopup, selected, sizeof selected);
  if (std::strcmp(selected, "------") == 0) {
    HostSetText(kMainWindow, FourCC("text"), "");
    HostRefreshControl(kMainWindow, FourCC("text"));
    return;
  }
  std::string command = std::string(".msg ") + selected + " ";
  HostSetText(kMainWindow, FourCC("text"), "");
  HostSetText(kMainWindow, FourCC("text"), command.c_str());
  HostControlAfterSetText(kMainWindow, FourCC("text"));
}

void OnConnectionMenu(uint32_t item) {
  switch (item) {
    case FourCC("conn"):
      if (g_modelTable.csl[0] == 0 && !HostIsWindowOpen(kAircraftWindow))
        OpenAircraftWindow(g_pluginHandle);
      if (OpenIfClosed(kConnectWindow, "cvConnect.win")) FillConnectWindow();
      break;
    case FourCC("disc"): DisconnectFromNetwork(); break;
    case FourCC("exit"): ExitPlugin(); break;
    default: break;
  }
}

void OnAtcMenu(uint32_t item) {
  switch (item) {
    case FourCC("atcd"):
      if (OpenIfClosed(kATCWindow, "cvATC.win")) RefreshATCWindow();
      break;
    case FourCC("fpln"):
      if (OpenIfClosed(kFlightPlanWindow, "cvFP.win")) FillFlightPlanWindow();
      break;
    case FourCC("rpln"): SendFlightPlan(); break;
    default: break;
  }
}

void OnPeerMenu(uint32_t item) {
  switch (item) {
    case FourCC("hSes"): P2PHostSessionMenu(); break;
    case FourCC("lSes"): P2PLeaveSessionMenu(); break;
    case FourCC("sHos"): OpenSessionWindow(); break;
    case FourCC("cAfT"):
      if (!HostIsWindowOpen(kAircraftWindow)) {
        g_modelTable.republish = 1;
        OpenAircraftWindow(g_pluginHandle);
      }
      break;
    default: break;
  }
}

void OnHelpMenu(uint32_t item) {
  if (item == FourCC("abut")) {
    if (OpenIfClosed(kPictureWindow, "cvPic.win"))
      HostSetPicture(kPictureWindow, FourCC("sPic"), "splash.pbm");
  } else if (item == FourCC("cvhm")) {
    if (g_toggleFlag) {
      HostToggleOff();
      g_toggleFlag = 0;
    } else {
      HostToggleOn();
      g_toggleFlag = 1;
    }
  }
}

}  // namespace

void ShowTunedFrequency(float frequency) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.03f", double(frequency));
  HostSetText(kMainWindow, FourCC("aFrq"), shown);
}

void ShowPilotPopup(const std::vector<const char*>& callsigns) {
  HostPopupClear(kMainWindow, kPilotPopup);
  HostPopupAddItem(kMainWindow, kPilotPopup, 0, "------");
  for (size_t i = 0; i < callsigns.size(); ++i)
    HostPopupAddItem(kMainWindow, kPilotPopup, uint32_t(i + 1), callsigns[i]);
}

void DisconnectFromNetwork() {
  Disconnect();
  g_pilotList.Clear(false);
  ClearATCs();
  ShowMessage("Disconnected from standard network");
}

void ExitPlugin() {
  DestroyP2PObjects();
  DestroyStationFinder();
  g_pilotList.Clear(true);
  ClearATCs();
  Disconnect();
  HostListClear(kMainWindow, FourCC("hist"));
  HostListAddLine(kMainWindow, FourCC("hist"), 12);
  for (uint32_t window : {kMainWindow, kConnectWindow, kATCWindow, kFlightPlanWindow,
                          kAircraftWindow, kPictureWindow, kSessionWindow})
    HostCloseWindow(window);
  g_mainWindow.created = false;
}

int32_t OnMainWindowEvent(uint32_t component, uint32_t event, uint32_t datum) {
  if (event == FourCC("move") || event == FourCC("foci") || event == FourCC("!foc")) return 0;
  switch (component) {
    case FourCC("MINI"): HostMinimizeWindow(kMainWindow); break;
    case FourCC("clos"):
    case FourCC("actn"): g_mainWindow.created = false; break;
    case FourCC("cnmn"): OnConnectionMenu(datum); break;
    case FourCC("atc_"): OnAtcMenu(datum); break;
    case FourCC("mP2P"): OnPeerMenu(datum); break;
    case FourCC("hlmn"): OnHelpMenu(datum); break;
    case FourCC("atco"):
      if (event == FourCC("valu")) {
        char text[32] = "";
        HostGetLabelText(kMainWindow, FourCC("atcv"), text, sizeof text);
        g_altitudeCorrection = int32_t(std::strtol(text, nullptr, 10));
      }
      break;
    case FourCC("size"): {
      int count = HostListGetCount(kMainWindow, FourCC("hist"));
      if (count > 0) HostListShowLine(kMainWindow, FourCC("hist"), count - 1);
      break;
    }
    case FourCC("spMg"):
      if (event == FourCC("slct")) PrivateMessageShortcut();
      break;
    case FourCC("text"):
      if (event == FourCC("tent")) {
        ExecuteCommandLine();
        HostPopupSelect(kMainWindow, FourCC("spMg"), 0);
      }
      break;
    case FourCC("mp__"):
    case FourCC("idnt"):
    case FourCC("iP2P"):
    case FourCC("lAIr"):
    case FourCC("vAut"): OnOptionEvent(component, event, datum); break;
    default: break;
  }
  return 0;
}
