// The web download of a METAR report, on a short-lived thread of its own,
// and the hand-over of its text to the host thread.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// metarText and metarReady under one lock, so that a report is whole when
// it is seen; the running downloads, so that none outlives the module.
struct Downloads {
  std::mutex mutex;
  CTextString metarText;
  bool metarReady = false;

  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex threadsMutex;
  std::vector<Running> threads;
  std::atomic<bool> cancel{false};
  std::atomic<long> connectMs{10000}, totalMs{20000};

  ~Downloads() { Stop(); }

  void Stop() {
    std::vector<Running> all;
    {
      std::lock_guard lock(threadsMutex);
      all.swap(threads);
    }
    cancel = true;
    for (Running& r : all)
      if (r.thread.joinable()) r.thread.join();
    cancel = false;
  }

  // Joins the downloads that have ended; they no longer block.
  void Reap() {
    std::lock_guard lock(threadsMutex);
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }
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

}  // namespace

void StartMetarDownload(const char* station) {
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

  char server[128] = "";
  ReadSettingText(kKeyMetarWebServer, server, sizeof server);
  if (!server[0]) return;

  s_downloads.Reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(s_downloads.threadsMutex);
  try {
    std::thread thread([server = std::string(server), wanted, done] {
      Download(server, wanted);
      *done = true;
    });
    s_downloads.threads.push_back({std::move(thread), done});
  } catch (std::exception&) {
    // No thread to be had: this round goes without weather.
  }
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

int RunningMetarDownloads() {
  std::lock_guard lock(s_downloads.threadsMutex);
  int running = 0;
  for (auto& r : s_downloads.threads) running += r.done->load() ? 0 : 1;
  return running;
}
