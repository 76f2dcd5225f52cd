#include "frame/Wiring.h"

#include <string>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "atc/Atis.h"
#include "atc/Radio.h"
#include "atc/TextMessages.h"
#include "net/ControlReplies.h"
#include "net/Dispatch.h"
#include "net/Hooks.h"
#include "net/Identity.h"
#include "plugin/FlyParameters.h"
#include "plugin/PluginState.h"
#include "traffic/ModelMatching.h"
#include "traffic/PilotList.h"
#include "traffic/PositionUpdates.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowOptions.h"
#include "weather/Metar.h"
#include "weather/WeatherState.h"
#include "weather/Winds.h"

namespace {

struct Wire {
  const char* prefix;
  LineHandler handler;
};

const Wire kLineHandlers[] = {
    {"@", &handleAT},
    {"%", &handlePERCENT},
    {"#TM", &handleTM},
    {"#DA", &handleDA},
    {"#WD", &handleWD},
    {"#CV", &handleCV},
    {"$ER", &handleER},
    {"$PI", &handlePI},
    {"$PO", &handlePO},
    {"$!!", &handleBangBang},
    {"$AR", &handleARAndRequestWeather},
    {"$CQ", &handleCQ},
    {"#DP", &handleDP},
    {"#SB", &handleCV},
    {"$CR", &handleCR},
};

void AfterOwnReport() {
  ExpireATCs();
  ShowStaleAtis();
  g_pilotList.TickCountdowns();
}

// No traffic or controller of the lost connection stays behind, frozen in
// the world.
void AfterConnectionLost() {
  g_pilotList.Clear(false);
  ClearATCs();
}

}  // namespace

void WireSubsystems() {
  for (const Wire& wire : kLineHandlers) SetLineHandler(wire.prefix, wire.handler);
  g_netHooks.ownReportSent = &AfterOwnReport;
  g_netHooks.connectionLost = &AfterConnectionLost;
  g_netHooks.comQuery = &AnswerComQuery;
  g_netHooks.noWeatherStation = &RequestNextStation;
  g_netHooks.lineRefused = &TypeRequestRefused;
  g_onTransponderStateChanged = &ShowTransponderMode;
  g_onControllerTuned = &ShowTunedFrequency;
  g_onPilotPopupChanged = &ShowPilotPopup;
  g_readLowResolution = &LowResolutionChecked;
}

void ResetSubsystemState() {
  g_pluginState.Reset();
  g_flyParameters.Reset();
  g_identity.Reset();
  g_atcState.Reset();
  g_weatherState.Reset();
}
