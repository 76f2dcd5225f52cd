#include "frame/Wiring.h"

#include <cstdio>
#include <string>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "atc/Atis.h"
#include "atc/Radio.h"
#include "atc/TextMessages.h"
#include "frame/Teardown.h"
#include "net/ControlReplies.h"
#include "net/Dispatch.h"
#include "net/Hooks.h"
#include "net/Identity.h"
#include "plugin/FlyParameters.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"
#include "p2p/P2PSession.h"
#include "p2p/SessionWindow.h"
#include "traffic/ModelMatching.h"
#include "traffic/ModelTable.h"
#include "traffic/PilotList.h"
#include "traffic/PositionUpdates.h"
#include "ui/FlightPlan.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowOptions.h"
#include "weather/Metar.h"
#include "weather/MetarDownload.h"
#include "weather/WeatherState.h"
#include "weather/Winds.h"

namespace {

// Every line a server sends, in the order the dispatcher tests them (case
// matters), each with its handler: one row a prefix. The prefixes are the
// protocol's (net/Dispatch.cpp); a null handler drops the line.
// clang-format off
const Route kRoutes[] = {
    {"@", &HandView<&handleAT>},
    {"%", &HandView<&handlePERCENT>},
    {"#TM", &HandView<&handleTM>},
    {"#DA", &HandView<&handleDA>},
    {"#CD", nullptr},
    {"#WD", &HandView<&handleWD>},
    {"#CV", &HandView<&handleCV>},
    {"#DL", nullptr},
    {"#TD", nullptr},
    {"$ER", &HandView<&handleER>},
    {"$PI", &HandView<&handlePI>},
    {"$PO", &HandView<&handlePO>},
    {"$!!", &HandView<&handleBangBang>},
    {"$AR", &HandView<&handleARAndRequestWeather>},
    {"$CQ", &HandView<&handleCQ>},
    {"#DP", &HandView<&handleDP>},
    {"#SB", &HandView<&handleSB>},
    {"$CR", &HandView<&handleCR>},
};
// clang-format on

void AfterOwnReport() {
  ExpireATCs();
  ShowStaleAtis();
  g_pilotList.TickCountdowns();
}

void ExitChosen() { TearDown(TeardownEnd::kExit); }

}  // namespace

bool WireSubsystems() { return WireSubsystems(kRoutes, sizeof kRoutes / sizeof kRoutes[0]); }

bool WireSubsystems(const Route* routes, size_t count) {
  std::string error;
  if (!SetRoutes(routes, count, &error)) {
    // A fault of the table itself: said where the pilot and the developer
    // see it, and the plug-in refuses to start.
    std::string text = "CorvaLink: route table refused: " + error;
    std::fprintf(stderr, "%s\n", text.c_str());
    HostShowNotice(text.c_str(), 1);
    return false;
  }
  g_netHooks.ownReportSent = &AfterOwnReport;
  g_netHooks.connectionLost = &ForgetNetworkTraffic;
  g_netHooks.comQuery = &AnswerComQuery;
  g_netHooks.noWeatherStation = &RequestNextStation;
  g_netHooks.lineRefused = &TypeRequestRefused;
  g_onTransponderStateChanged = &ShowTransponderMode;
  g_onControllerTuned = &ShowTunedFrequency;
  g_onPilotPopupChanged = &ShowPilotPopup;
  g_readLowResolution = &LowResolutionChecked;
  g_onExitChosen = &ExitChosen;
  return true;
}

void ResetSubsystemState() {
  g_pluginState.Reset();
  g_flyParameters.Reset();
  g_identity.Reset();
  g_atcState.Reset();
  g_weatherState.Reset();
  ResetMetarDownloads();
  ResetATCList();
  g_pilotList.Reset();
  g_modelTable = CModelTable();
  g_flightPlan = CFlightPlan();
  g_filedAirports = FiledAirports();
  ResetHistory();
  g_mainWindow.created = false;
  g_mainWindow.owner = 0;
  g_sessionWindow = CSessionWindow();
  ResetP2PState();
}
