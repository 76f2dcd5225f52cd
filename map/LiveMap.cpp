#include "map/LiveMap.h"

#include <memory>
#include <string>
#include <vector>

#include "atc/ATC.h"
#include "atc/Radio.h"
#include "map/MapServer.h"
#include "map/Snapshot.h"
#include "platform/HostThread.h"
#include "plugin/Fence.h"
#include "plugin/History.h"
#include "plugin/Settings.h"
#include "ui/CommandLine.h"
#include "ui/FlightPlan.h"

namespace {

constexpr float kSnapshotInterval = 0.5f;  // seconds: at most twice a second
// The page's files, in the simulator's folder (the host's working folder).
constexpr const char* kPageFolder = "map";

std::unique_ptr<livemap::CMapServer> s_server;
// The last snapshot taken, kept up to date from what changed.
CSnapshotKeeper s_taken;
std::shared_ptr<const MapSnapshot> s_published;
float s_snapshotCountdown = 0;
bool s_watched = false;  // snapshots are being taken for a page
std::vector<livemap::Action> s_actions;

void RunAction(const livemap::Action& action) {
  switch (action.kind) {
    case livemap::Action::Kind::Send: RunCommandText(action.text); break;
    case livemap::Action::Kind::Tune:
      // As the ATC window picks: a controller no longer listed tunes nothing.
      if (const CATC* controller = g_atcList.FindATC(action.text.c_str()))
        TuneATC(controller, true);
      else
        ShowMessage("Live map: %s is not in the controller list", action.text.c_str());
      break;
    case livemap::Action::Kind::FilePlan: SendFlightPlan(); break;
  }
}

// Each snapshot published is what the keeper showed then: it differs from
// the last one when the keeper saw news.
void PublishIfChanged() {
  if (!s_taken.Refresh() && s_published) return;
  s_published = std::make_shared<const MapSnapshot>(s_taken.Current());
  s_server->Publish(s_published);
}

// Published, read whole, even when it shows what the last one showed:
// someone waits for it.
void PublishNow() {
  s_published.reset();
  s_taken.Reset();
  PublishIfChanged();
}

}  // namespace

void StartLiveMap() {
  platform::AssertHostThread();
  if (s_server) return;
  int32_t port = kDefaultMapPort;
  ReadSettingInt(kKeyMapPort, port);
  if (port == 0) return;
  if (port < 0 || port > 65535) {
    ShowMessage(("Live map: MapPort " + std::to_string(port) + " is not a port; no map").c_str());
    return;
  }
  auto server = std::make_unique<livemap::CMapServer>(kPageFolder);
  std::string why;
  if (!server->Start(port, &why)) {
    ShowMessage(("Live map: " + why + "; no map").c_str());
    return;
  }
  s_server = std::move(server);
  s_server->Unwatched();  // nothing is published until someone watches
  s_taken = CSnapshotKeeper();
  s_published.reset();
  s_watched = false;
  s_snapshotCountdown = 0;
}

void StopLiveMap() {
  if (!s_server) return;
  s_server->Stop();
  s_server.reset();
  s_published.reset();
  s_taken = CSnapshotKeeper();
}

void LiveMapFrame(float elapsedSeconds) {
  platform::AssertHostThread();
  if (!s_server) return;
  if (s_server->TakeActions(s_actions)) {
    for (const livemap::Action& action : s_actions)
      Fenced("****> Live map action - Corvalink: Exception caught.", [&] { RunAction(action); });
    s_actions.clear();
  }
  // No page, no snapshots: nothing is copied or compared for nobody.
  if (!s_server->Watched()) {
    if (s_watched) {
      s_watched = false;
      s_published.reset();
      s_server->Unwatched();
    }
    return;
  }
  // A page that opens, or a read of the state, gets a fresh one at once.
  const bool now = s_server->TakeWanted() || !s_watched;
  s_watched = true;
  s_snapshotCountdown -= elapsedSeconds;
  if (!now && s_snapshotCountdown > 0) return;
  s_snapshotCountdown = kSnapshotInterval;
  Fenced("****> Live map snapshot - Corvalink: Exception caught.",
         now ? PublishNow : PublishIfChanged);
}

void ShowLiveMapAddress() {
  if (s_server) {
    ShowMessage("Live map: %s", s_server->Address().c_str());
    return;
  }
  // Read again only to tell "off" from "not running", which covers a bad port and a failed start.
  int32_t port = kDefaultMapPort;
  ReadSettingInt(kKeyMapPort, port);
  ShowMessage(port == 0 ? "Live map: off (the setting MapPort is 0)" : "Live map: not running");
}

std::string LiveMapAddress() { return s_server ? s_server->Address() : std::string(); }
