#include "ui/MainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atc/ATCList.h"
#include "hostapi/HostCodes.h"
#include "map/LiveMap.h"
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

void (*g_onExitChosen)() = nullptr;

namespace {

// True only when this call opened the window. Callers fill the window just in that case, so
// choosing the menu item again does not overwrite what was typed into an open form.
bool OpenIfClosed(uint32_t window, const char* file) {
  if (HostIsWindowOpen(window)) return false;
  HostOpenWindow(window, file, g_pluginState.pluginHandle);
  return true;
}

// Turns the pilot chosen in the pop-up into the start of a private message on the command line.
void PrivateMessageShortcut() {
  char selected[20] = "";
  HostPopupGetSelection(kMainWindow, mainwin::kPilotPopup, selected, sizeof selected);
  // This is the text ShowPilotPopup puts in as item 0. It stands for no pilot, so choosing it
  // empties the command line; both places must use the same text.
  if (std::strcmp(selected, "------") == 0) {
    HostSetText(kMainWindow, mainwin::kCommandLine, "");
    HostRefreshControl(kMainWindow, mainwin::kCommandLine);
    return;
  }
  // Choosing "ABC123" gives ".msg ABC123 ", where the last blank lets the message be typed
  // straight on.
  std::string command = std::string(".msg ") + selected + " ";
  HostSetText(kMainWindow, mainwin::kCommandLine, "");
  HostSetText(kMainWindow, mainwin::kCommandLine, command.c_str());
  HostControlAfterSetText(kMainWindow, mainwin::kCommandLine);
}

void OnConnectionMenu(uint32_t item) {
  switch (item) {
    case mainwin::kConnect:
      if (g_modelTable.csl[0] == 0 && !HostIsWindowOpen(kAircraftWindow))
        OpenAircraftWindow(g_pluginState.pluginHandle);
      if (OpenIfClosed(kConnectWindow, "cvConnect.win")) FillConnectWindow();
      break;
    case mainwin::kDisconnect: DisconnectFromNetwork(); break;
    case mainwin::kExit:
      if (g_onExitChosen) g_onExitChosen();
      break;
    default: break;
  }
}

void OnAtcMenu(uint32_t item) {
  switch (item) {
    case mainwin::kATCList:
      if (OpenIfClosed(kATCWindow, "cvATC.win")) RefreshATCWindow();
      break;
    case mainwin::kFlightPlan:
      if (OpenIfClosed(kFlightPlanWindow, "cvFP.win")) FillFlightPlanWindow();
      break;
    case mainwin::kSendFlightPlan: SendFlightPlan(); break;
    default: break;
  }
}

void OnPeerMenu(uint32_t item) {
  switch (item) {
    case mainwin::kHostSession: P2PHostSessionMenu(); break;
    case mainwin::kLeaveSession: P2PLeaveSessionMenu(); break;
    case mainwin::kSessionWindowItem: OpenSessionWindow(); break;
    case mainwin::kAircraftItem:
      if (!HostIsWindowOpen(kAircraftWindow)) {
        // Set before the window opens, and only if this item opens it. With the window already
        // open the flag stays as it is.
        g_modelTable.republish = 1;
        OpenAircraftWindow(g_pluginState.pluginHandle);
      }
      break;
    default: break;
  }
}

void OnHelpMenu(uint32_t item) {
  if (item == mainwin::kAbout) {
    if (OpenIfClosed(kPictureWindow, "cvPic.win"))
      HostSetPicture(kPictureWindow, picturewin::kPicture, "splash.pbm");
  } else if (item == mainwin::kLiveMapItem) {
    ShowLiveMapAddress();
  } else if (item == mainwin::kToggle) {
    // The flag remembers which of the two host calls was made last, so each choice of the item
    // makes the other one.
    if (g_pluginState.toggleFlag) {
      HostToggleOff();
      g_pluginState.toggleFlag = 0;
    } else {
      HostToggleOn();
      g_pluginState.toggleFlag = 1;
    }
  }
}

}  // namespace

void ShowTunedFrequency(float frequency) {
  char shown[32];
  // Three decimals are shown in all cases: 122.8 becomes "122.800".
  std::snprintf(shown, sizeof shown, "%.03f", double(frequency));
  HostSetText(kMainWindow, mainwin::kFrequency, shown);
}

void ShowPilotPopup(const std::vector<const char*>& callsigns, size_t kept) {
  if (kept == 0) {
    HostPopupClear(kMainWindow, mainwin::kPilotPopup);
    HostPopupAddItem(kMainWindow, mainwin::kPilotPopup, 0, "------");
  }
  for (size_t i = 0; i < callsigns.size(); ++i)
    HostPopupAddItem(kMainWindow, mainwin::kPilotPopup, uint32_t(kept + i + 1), callsigns[i]);
}

void ForgetNetworkTraffic() {
  g_pilotList.Clear(false);
  ClearATCs();
}

void DisconnectFromNetwork() {
  Disconnect();
  ForgetNetworkTraffic();
  ShowMessage("Disconnected from standard network");
}

int32_t OnMainWindowEvent(uint32_t component, uint32_t event, uint32_t datum) {
  // The menu cases below do not look at the event, so moving or focusing must be dropped here, or
  // it could run a menu item.
  if (event == kEventMove || event == kEventFocus || event == kEventUnfocus) return 0;
  switch (component) {
    case kFrameMinimize: HostMinimizeWindow(kMainWindow); break;
    case kFrameClose:
    case kEventAction: g_mainWindow.created = false; break;
    case mainwin::kConnectionMenu: OnConnectionMenu(datum); break;
    case mainwin::kATCMenu: OnAtcMenu(datum); break;
    case mainwin::kPeerMenu: OnPeerMenu(datum); break;
    case mainwin::kHelpMenu: OnHelpMenu(datum); break;
    case mainwin::kAltitudeCorrection:
      // Reads the number from the label and not from the control. strtol takes the leading digits,
      // so "12 ft" gives 12 and a text without a number gives 0.
      if (event == kEventValue) {
        char text[32] = "";
        HostGetLabelText(kMainWindow, mainwin::kAltitudeCorrectionLabel, text, sizeof text);
        g_pluginState.altitudeCorrection = int32_t(std::strtol(text, nullptr, 10));
      }
      break;
    case kFrameSize: {
      int count = HostListGetCount(kMainWindow, mainwin::kHistory);
      if (count > 0) HostListShowLine(kMainWindow, mainwin::kHistory, count - 1);
      break;
    }
    case mainwin::kPilotPopup:
      if (event == kEventSelect) PrivateMessageShortcut();
      break;
    case mainwin::kCommandLine:
      if (event == kEventTextEnter) {
        ExecuteCommandLine();
        // Puts the pop-up back on "------" once the line has been run, so it no longer names a
        // pilot.
        HostPopupSelect(kMainWindow, mainwin::kPilotPopup, 0);
      }
      break;
    case mainwin::kDistancePopup:
    case mainwin::kAutoWeather:
    case mainwin::kPeerVoice:
    case mainwin::kLowResolution:
    case mainwin::kVoiceActivation: OnOptionEvent(component, event, datum); break;
    default: break;
  }
  return 0;
}
