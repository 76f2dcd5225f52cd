#include "frame/Teardown.h"

#include "atc/ATCList.h"
#include "map/LiveMap.h"
#include "net/Connection.h"
#include "net/Resolver.h"
#include "p2p/P2PSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "plugin/Windows.h"
#include "traffic/PilotList.h"
#include "ui/MainWindow.h"
#include "weather/Metar.h"

void TearDown(TeardownEnd end) {
  const bool exit = end == TeardownEnd::kExit;
  StopLiveMap();
  DestroyP2PObjects();
  DestroyStationFinder();
  if (exit) {
    g_pilotList.Clear(true);
    ClearATCs();
  }
  // The network threads use the line locks: stopped before the locks go.
  Disconnect();
  if (!exit) {
    StopMetarDownloads();
    StopNameLookUps();  // a stuck resolver holds the unload at most 500 ms
    delete g_csIncoming;
    g_csIncoming = nullptr;
    delete g_csOutgoing;
    g_csOutgoing = nullptr;
    return;
  }
  ClearHistory();
  for (uint32_t window : {kMainWindow, kConnectWindow, kATCWindow, kFlightPlanWindow,
                          kAircraftWindow, kPictureWindow, kSessionWindow})
    HostCloseWindow(window);
  g_mainWindow.created = false;
}
