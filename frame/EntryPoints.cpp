// The five exported entry points, the callbacks registered with the host,
// window event routing and the opening of the main window.
#include <cstring>

#include "frame/EntryPoints.h"
#include "hostapi/HostCodes.h"
#include "platform/HostThread.h"
#include "net/Connection.h"
#include "p2p/P2PSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "frame/IdleLoop.h"
#include "plugin/PluginState.h"
#include "frame/Teardown.h"
#include "frame/Wiring.h"
#include "text/FixedText.h"
#include "traffic/PilotList.h"
#include "ui/AircraftWindow.h"
#include "ui/FlightPlan.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowOptions.h"
#include "weather/Metar.h"
#include "atc/ATCList.h"
#include "map/LiveMap.h"
#include "plugin/Windows.h"
#include "plugin/Fence.h"
#include "platform/Module.h"

// The five entry points and every callback the host calls use the C default
// calling convention, cdecl (the host's interface names no other): on 32-bit
// Windows they are exported undecorated by frame/CorvaLink.def, on Linux by
// frame/exports.map.
#define CORVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kSdkVersion = 200;

void EmptyCallback() {}

void TrafficResetCallback() {
  Fenced("****> TrafficResetCallback - Corvalink: Exception caught.",
         [] { g_pilotList.Clear(false); });
}

void KeyCallback(int32_t key, int32_t modifiers) {
  if (key != 68 || modifiers != 3) return;
  Fenced("****> KeyCallback - Corvalink: Exception caught.", [] {
    OpenMainWindow();
    g_mainWindow.owner = g_pluginState.pluginHandle;
    SetFlightPlanOwner(g_pluginState.pluginHandle);
  });
}

int32_t MenuSetupCallback() {
  int32_t item = 0;
  Fenced("****> MenuSetupCallback - Corvalink: Exception caught.", [&] {
    HostAddMenu(0, kMenuBar, kPluginsMenu, "Plugins");
    item = HostAddMenuItem(0, kMenuBar, kPluginsMenu, kMainWindow, "CorvaLink");
  });
  return item;
}

int32_t RouteWindowEvent(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                         uint32_t datum) {
  // The menu item of the host's menu bar comes from the host, whoever the owner.
  if (event == kEventSelect && component == kPluginsMenu && datum == kMainWindow) OpenMainWindow();
  if (owner != g_pluginState.pluginHandle) return owner;
  switch (window) {
    case kMainWindow: return OnMainWindowEvent(component, event, datum);
    case kConnectWindow: return OnConnectWindowEvent(component, event);
    case kAircraftWindow: return OnAircraftWindowEvent(component, event);
    case kFlightPlanWindow: OnFlightPlanWindowEvent(component, event); return 0;
    case kATCWindow: return OnATCWindowEvent(component, event);
    case kSessionWindow: return OnSessionWindowEvent(component, event);
    case kPictureWindow:
      if (event == kEventAction) HostCloseWindow(kPictureWindow);
      return 0;
    default: return 0;
  }
}

// No exception may leave a callback into the host: it would unwind through
// the host's own frames (on Windows, across the DLL's edge).
int32_t WindowEventCallback(int32_t owner, uint32_t window, uint32_t component, uint32_t event,
                            uint32_t datum) {
  int32_t result = 0;
  Fenced("****> WindowEventCallback - Corvalink: Exception caught.",
         [&] { result = RouteWindowEvent(owner, window, component, event, datum); });
  return result;
}

void IdleCallback(float dt) {
  Fenced("****> DLLIdle - Corvalink: Exception caught.", [dt] { DLLIdle(dt); });
}

}  // namespace

void OpenMainWindow() {
  if (g_mainWindow.created && HostIsWindowOpen(kMainWindow)) {
    HostRaiseWindow(kMainWindow);
    return;
  }
  g_pluginState.weatherCountdown = 10.0f;
  HostShowNotice("Creating Corvalink Window...", 1);
  HostOpenWindow(kMainWindow, "cvMain.win", g_pluginState.pluginHandle);
  FillMainWindowOptions();
  g_pilotList.MarkPopupChanged();  // a new window has an empty pop-up
  g_mainWindow.created = true;
  g_mainWindow.owner = g_pluginState.pluginHandle;
  SetFlightPlanOwner(g_pluginState.pluginHandle);
  ShowMessage("Please choose your aircraft now");
  MetarWebServer(true);  // a setting that cannot be used is told at once, not at the first download
  OpenAircraftWindow(g_pluginState.pluginHandle);
  if (!P2PObjectsExist()) CreateP2PObjects(g_pluginState.pluginHandle);
  StartLiveMap();
}

CORVA_EXPORT int32_t DLLGetSDKVersion() { return kSdkVersion; }

CORVA_EXPORT int32_t DLLInitPrivate(const void* table, int32_t reference) {
  if (table) std::memcpy(&g_hostTable, table, sizeof g_hostTable);
  g_referenceNumber = reference;
  return reference;
}

CORVA_EXPORT int32_t DLLGetReferenceNumber() { return g_referenceNumber; }

CORVA_EXPORT int32_t DLLInit(PluginCallbackRecord* callbacks, PluginIdentityRecord* identity) {
  if (identity) {
    CopyField(identity->title, "CorvaLink v3.2 + MERU");
    CopyField(identity->none, "none");
    CopyField(identity->author, "The CorvaLink developers");
    CopyField(identity->version, "3.21 July 2005");
    CopyField(identity->email, "corvalink@example.org");
    identity->versionNumber = 321;
  }
  if (callbacks) {
    callbacks->slot[kCbEmpty] = reinterpret_cast<void*>(&EmptyCallback);
    callbacks->slot[kCbTrafficReset] = reinterpret_cast<void*>(&TrafficResetCallback);
    callbacks->slot[kCbIdle] = reinterpret_cast<void*>(&IdleCallback);
    callbacks->slot[kCbKey] = reinterpret_cast<void*>(&KeyCallback);
    callbacks->slot[kCbWindowEvent] = reinterpret_cast<void*>(&WindowEventCallback);
    callbacks->slot[kCbMenuSetup] = reinterpret_cast<void*>(&MenuSetupCallback);
  }
  platform::MarkHostThread();
  platform::PinOwnModule();  // look-up workers may outlive DLLKill
  bool wired = WireSubsystems();
  g_pluginState.pluginHandle = HostGetPluginHandle(g_referenceNumber);
  if (!g_csIncoming) g_csIncoming = new platform::CriticalSection;
  if (!g_csOutgoing) g_csOutgoing = new platform::CriticalSection;
  return wired ? 1 : 0;
}

CORVA_EXPORT void DLLKill() { TearDown(TeardownEnd::kUnload); }
