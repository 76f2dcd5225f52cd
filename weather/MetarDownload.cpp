// The web download of a METAR report, on a short-lived thread of its own,
// and the hand-over of its text to the host thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/HostThread.h"
#include "platform/http/InternetSession.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Settings.h"
#include "text/CTextString.h"
#include "weather/Metar.h"
#include "weather/MetarDownload.h"
#include "weather/MetarFile.h"
#include "weather/WeatherState.h"

namespace {

constexpr const char* kAgent = "Mozilla/3.0 (compatible)";
constexpr int kReadSize = 1024;

constexpr long kConnectMs = 10000, kTotalMs = 20000, kFallbackPauseMs = 5000;

// One download at a time, on a short-lived thread: a request made while one
// runs waits, and a newer request replaces the waiting one, so neither a
// pilot typing ".MT" nor a fallback walk can start downloads side by side.
// metarText and metarReady are under the same lock, so that a report is
// whole when it is seen.
struct Downloads {
  std::mutex mutex;
  std::condition_variable wake;
  CTextString metarText;
  bool metarReady = false;

  struct Wanted {
    std::string server, station;
    std::chrono::steady_clock::time_point notBefore;
  };
  std::optional<Wanted> waiting;
  std::thread worker;
  bool working = false;  // the worker runs and will look at `waiting` again

  std::atomic<bool> cancel{false};
  std::atomic<long> connectMs{kConnectMs}, totalMs{kTotalMs}, fallbackPauseMs{kFallbackPauseMs};

  ~Downloads() { Stop(); }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      cancel = true;
      waiting.reset();
      wake.notify_all();
    }
    if (worker.joinable()) worker.join();
    std::lock_guard lock(mutex);
    working = false;
    cancel = false;
  }

  void Queue(Wanted wanted) {
    std::lock_guard lock(mutex);
    waiting = std::move(wanted);
    if (working) {
      wake.notify_all();  // a pause waits for the newer request
      return;
    }
    // The last worker has let go of the lock for good: joining is quick.
    if (worker.joinable()) worker.join();
    try {
      worker = std::thread([this] { Work(); });
      working = true;
    } catch (std::exception&) {
      waiting.reset();  // no thread to be had: this round goes without weather
    }
  }

  void Work();
};
Downloads s_downloads;

int Download(const std::string& server, const std::string& station) {
  const std::string path = "/network/metar.asp?id=" + platform::PercentEncode(station);
  try {
    platform::CInternetSession session(kAgent, 1);
    session.SetCancelFlag(&s_downloads.cancel);
    session.SetTimeouts({s_downloads.connectMs.load(), s_downloads.totalMs.load()});
    auto connection = session.GetHttpConnection(server);
    if (!connection) return 0;
    auto request = connection->OpenRequest("GET", path.c_str(), platform::kFlagExistingConnect);
    if (!request) return 0;
    request->AddRequestHeaders("\r\nAccept: */*\r\n", platform::kAddRequestFlagReplace);
    if (!request->SendRequest()) return 0;
    if (request->StatusCode() / 100 == 3) {
      ShowMessage(
          ("No METAR for " + station + ": the web server sent a redirect, which is not followed")
              .c_str());
      return 0;
    }
    char buffer[kReadSize + 1] = {};
    int n = request->Read(buffer, kReadSize);
    buffer[n] = 0;  // a full answer is kept as 1024 characters
    request->Close();
    std::lock_guard lock(s_downloads.mutex);
    if (std::strlen(buffer) <= 3) {
      // A report still waiting for the host thread is not lost.
      if (!s_downloads.metarReady) s_downloads.metarText = "";
      return 0;
    }
    s_downloads.metarText = buffer;
    s_downloads.metarReady = true;
    return 1;
  } catch (platform::InternetException&) {
    if (!s_downloads.cancel) ShowMessage("Failed to access INTERNET, check your connection !");
  } catch (std::exception&) {
  }
  return 0;
}

void Downloads::Work() {
  std::unique_lock lock(mutex);
  while (waiting && !cancel) {
    if (std::chrono::steady_clock::now() < waiting->notBefore) {
      wake.wait_until(lock, waiting->notBefore);
      continue;
    }
    Wanted next = std::move(*waiting);
    waiting.reset();
    lock.unlock();
    Download(next.server, next.station);
    lock.lock();
  }
  working = false;
}

// The station (or the nearest airport) through the one worker, after the
// pause.
void QueueDownload(const char* station, long pauseMs) {
  platform::AssertHostThread();
  std::string wanted;
  if (station) {
    wanted = station;
  } else {
    // Looked up here, on the host thread, so that nearestAirport and the
    // wanted station are only ever touched from it.
    ObjectRef aircraft{};
    HostGetUserAircraft(&aircraft);
    SPosition position{};
    HostGetObjectPosition(&aircraft, &position);
    float distance = 0;
    HostFindNearestAirport(&position, &g_weatherState.nearestAirport, &distance);
    SetWantedStation(g_weatherState.nearestAirport.ident);
    wanted = g_weatherState.nearestAirport.ident;
  }
  if (wanted.empty()) return;  // no airport to ask for

  std::string server = MetarWebServer(false);
  if (server.empty()) {
    // Asked for a station: said each time; the timer's nearest airport once.
    if (station || !g_weatherState.toldNoWebServer)
      ShowMessage(("No METAR for " + wanted +
                   ": not connected and no web server is set (setting MetarWebServer)")
                      .c_str());
    if (!station) g_weatherState.toldNoWebServer = true;
    return;
  }

  s_downloads.Queue(
      {server, wanted, std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs)});
}

}  // namespace

std::string MetarWebServer(bool tell) {
  char text[256] = "";
  ReadSettingText(kKeyMetarWebServer, text, sizeof text);
  std::string server;
  if (!text[0] || platform::ParseWebServer(text, &server)) return server;
  if (tell)
    ShowMessage((std::string("MetarWebServer \"") + text +
                 "\" is not used: a host name or host:port (port 1 to 65535) is expected, "
                 "such as metar.example.net or metar.example.net:8080")
                    .c_str());
  return "";
}

void StartMetarDownload(const char* station) { QueueDownload(station, 0); }

void StartFallbackDownload(const char* station) {
  QueueDownload(station, s_downloads.fallbackPauseMs.load());
}

bool TakeDownloadedMetar(CTextString& report) {
  std::lock_guard lock(s_downloads.mutex);
  if (!s_downloads.metarReady) return false;
  s_downloads.metarReady = false;
  report = s_downloads.metarText;
  return true;
}

void StopMetarDownloads() { s_downloads.Stop(); }

void SetMetarDownloadTimeouts(long connectMs, long totalMs) {
  s_downloads.connectMs = connectMs;
  s_downloads.totalMs = totalMs;
}

void SetMetarFallbackPause(long milliseconds) { s_downloads.fallbackPauseMs = milliseconds; }

void ResetMetarDownloads() {
  s_downloads.Stop();
  {
    std::lock_guard lock(s_downloads.mutex);
    s_downloads.metarReady = false;
    s_downloads.metarText = "";
  }
  SetMetarDownloadTimeouts(kConnectMs, kTotalMs);
  SetMetarFallbackPause(kFallbackPauseMs);
}

int RunningMetarDownloads() {
  std::lock_guard lock(s_downloads.mutex);
  return s_downloads.working ? 1 : 0;
}
