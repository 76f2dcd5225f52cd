#include "frame/IdleLoop.h"

#include "atc/ATCList.h"
#include "atc/Radio.h"
#include "map/LiveMap.h"
#include "net/Connection.h"
#include "net/Dispatch.h"
#include "net/PositionReport.h"
#include "p2p/P2PSession.h"
#include "platform/HostThread.h"
#include "platform/ThreadCancel.h"
#include "plugin/Fence.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"
#include "text/CTextString.h"
#include "traffic/PilotList.h"
#include "ui/MainWindow.h"
#include "weather/Metar.h"

namespace {
// Lines wait for the dispatcher; a failing test counts as none.
bool IncomingWaiting() {
  try {
    return hasMessages();
  } catch (...) {
    if (platform::UnwindingForCancel()) throw;
    return false;
  }
}
}  // namespace

IdleSteps g_idleSteps = {
    &P2PWorkDue,
    &P2PWhatsNew,
    &P2PSendPosition,
    &P2PLock,
    &P2PUnlock,
    &P2PAircraftPending,
    &P2PClearAircraftPending,
    &P2PCreateNewPlayerAircraft,
    &PollConnection,
    &ConnectionExists,
    &IsConnected,
    &ConnectionLost,
    &ConnectionNumber,
    &DisconnectFromNetwork,
    &handleIncomingMessage,
    &IncomingWaiting,
    &TrackComFrequency,
    &UpdateFlyParameters,
    &handlePositionUpdate,
    &DestroyStationFinder,
    &RequestWeather,
    &StartMetarDownload,
    &TakeDownloadedMetar,
    &ProcessMetar,
};

namespace {

void PeerStep(float dt) {
  IdleSteps& s = g_idleSteps;
  Fenced("****> g_pDPPlayerList->DLLIdleWhatsNew( ) - Exception caught !", s.p2pWhatsNew);
  g_pluginState.peerSendCountdown -= dt;
  if (g_pluginState.peerSendCountdown > 0) return;
  Fenced("****> g_pDPlaySession->SendPosition( ) - Exception caught !", s.p2pSendPosition);
  g_pluginState.peerSendCountdown = P2PSendInterval();
  s.p2pLock();
  try {
    if (s.p2pAircraftPending()) s.p2pCreateNewPlayerAircraft();
  } catch (...) {
    if (platform::UnwindingForCancel()) {
      s.p2pUnlock();
      throw;
    }
    s.p2pClearAircraftPending();
    s.p2pUnlock();
    ShowMessage("****> g_pDPPlayerList->CreateNewPlayerAircraft( ) - Exception caught !");
    return;
  }
  s.p2pUnlock();
}

constexpr float kFirstWeatherSeconds = 10.0f;

// The connection whose first frame has run.
uint32_t s_seenConnection = 0;

// The own state refreshed, then the "@" report; every 5 s from now.
void OwnReport() {
  IdleSteps& s = g_idleSteps;
  g_pluginState.positionCountdown = 5.0f;
  Fenced("****> UpdateFlyParameters - Corvalink: Exception caught.", s.updateFlyParameters);
  Fenced("****> handlePositionUpdate - Corvalink: Exception caught.", s.handlePositionUpdate);
}

void NetworkStep(float dt) {
  IdleSteps& s = g_idleSteps;
  g_pluginState.positionCountdown -= dt;
  // The first own report goes out in the first frame of a connection, right
  // after the login and before any line is handled (whose answers would come
  // between): the server relays the pilots around only once it has one. The
  // own position is then known before their first reports arrive.
  const bool firstFrame = s.connectionNumber() != s_seenConnection;
  if (firstFrame) {
    s_seenConnection = s.connectionNumber();
    // The first METAR of a connection soon after the login, not at the next
    // tick of a rhythm that began when the window opened; 300 s from then.
    g_pluginState.weatherCountdown = kFirstWeatherSeconds;
    OwnReport();
  }
  Fenced("****> handleIncomingMessage - Corvalink: Exception caught.", s.handleIncomingMessage);
  s.trackComFrequency();  // not fenced
  if (g_pluginState.positionCountdown < 0) OwnReport();
  if (g_pluginState.weatherCountdown < 0) {
    g_pluginState.weatherCountdown = 300.0f;
    if (g_pluginState.autoWeather == 1) {
      Fenced("****> handleWeatherRequest - Corvalink: Exception caught.", [&] {
        s.destroyStationFinder();
        s.requestWeather(true, nullptr);
      });
    }
  }
}

}  // namespace

void DLLIdle(float dt) {
  platform::AssertHostThread();
  if (!g_mainWindow.created) return;
  IdleSteps& s = g_idleSteps;

  if (s.p2pActive()) Fenced("****> DLLIdle() P2P loop - Exception caught !", [&] { PeerStep(dt); });

  const bool autoWeather = g_pluginState.autoWeather == 1;  // also for the weather requests below
  if (autoWeather) g_pluginState.weatherCountdown -= dt;

  // A connect in progress goes on without a wait; while it runs the
  // connection exists but is not connected.
  Fenced("****> PollConnection - Corvalink: Exception caught.", s.pollConnection);

  if (s.connectionExists()) {
    if (s.connectionLost()) {
      // The last words first: every line received before the end of the
      // stream is handled, then the loss is told and the connection goes.
      Fenced("****> handleIncomingMessage - Corvalink: Exception caught.", s.handleIncomingMessage);
      if (s.connectionExists() && !s.incomingWaiting()) {
        ShowMessage("Connection to the server was lost");
        s.disconnectFromNetwork();
      }
    } else if (s.connected()) {
      NetworkStep(dt);
    }
  } else if (g_pluginState.weatherCountdown < 0 && autoWeather) {
    g_pluginState.weatherCountdown = 300.0f;
    s.destroyStationFinder();
    s.startMetarDownload(nullptr);
  }

  CTextString report;
  if (s.takeDownloadedMetar(report)) s.processMetar(report);

  // However many lines this frame handled, each list is shown once.
  g_pilotList.RefreshPilotPopupIfChanged();
  RefreshATCWindowIfChanged();
  LiveMapFrame(dt);
}
