// A loopback server sends a burst of N lines at once; frames run at 30 Hz
// with the real socket threads until the last line has reached its handler.
// Measured: lines per second from the burst to the handlers, and the cost of
// the frames while the burst drains (mean and longest DLLIdle).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "atc/Radio.h"
#include "bench/BenchPlugin.h"
#include "bench/LoopbackListener.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "frame/IdleLoop.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"
#include "ui/MainWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Report(const std::string& callsign) {
  return "@N:" + callsign + ":1200:1:48.51000:2.26000:3500:120:1024:0\r\n";
}

// A listener that accepts one client, reads and drops whatever it sends.
class BurstServer {
 public:
  BurstServer() { listener_ = LoopbackListener(&port_); }
  ~BurstServer() {
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  void Accept() {
    client_ = accept(listener_, nullptr, nullptr);
    if (client_ < 0) std::abort();
    reader_ = std::thread([fd = client_] {
      char sink[4096];
      while (recv(fd, sink, sizeof sink, 0) > 0) {
      }
    });
  }
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) std::abort();
      sent += size_t(n);
    }
  }

 private:
  int listener_ = -1, client_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
};

// Sends `burst` (ending in a line from the pilot LAST) in one go, then runs
// frames until LAST is listed.
void Drain(benchmark::State& state, const std::string& burst, int lines) {
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  CopyField(g_identity.callsign, "ME");
  g_pluginState.trafficDistanceLimit = 100;
  flyhost::Host::Get().world.UpdateUser([](flyhost::UserAircraft& user) {
    user.position = {48.5 * 3600, 2.25 * 3600, 3500};
  });
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  g_pluginState.weatherCountdown = 1e9f;

  for (auto _ : state) {
    BurstServer server;
    std::thread connect([&] { server.Accept(); });
    if (!OpenConnection(server.Endpoint().c_str())) std::abort();
    connect.join();
    server.Send(burst);

    auto start = Clock::now(), next = start, last = start;
    double longest = 0, total = 0;
    long frames = 0;
    const auto giveUp = start + std::chrono::seconds(180);
    while (!g_pilotList.Find("LAST") && Clock::now() < giveUp) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      auto now = Clock::now();
      idle(std::chrono::duration<float>(now - last).count());
      last = now;
      double cost = std::chrono::duration<double, std::milli>(Clock::now() - now).count();
      longest = std::max(longest, cost);
      total += cost;
      ++frames;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!g_pilotList.Find("LAST")) state.SkipWithError("the burst did not drain in 180 s");
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = lines / seconds;
    state.counters["frames"] = double(frames);
    state.counters["frame_mean_ms"] = frames ? total / double(frames) : 0;
    state.counters["frame_max_ms"] = longest;
    state.counters["pilots_listed"] = g_pilotList.Count();
    DisconnectFromNetwork();
  }
}

// Lines the dispatcher drops at once: the way through the network alone.
void BM_DrainBurst_IgnoredLines(benchmark::State& state) {
  int n = int(state.range(0));
  std::string burst;
  for (int i = 1; i < n; ++i) burst += "#DLSERVER:ME:" + std::to_string(i) + ":0\r\n";
  burst += Report("LAST");
  Drain(state, burst, n);
}
BENCHMARK(BM_DrainBurst_IgnoredLines)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first reports of n pilots in range: each becomes a listed aircraft and
// asks for its type.
void BM_DrainBurst_NewPilots(benchmark::State& state) {
  int n = int(state.range(0));
  std::string burst;
  for (int i = 1; i < n; ++i) burst += Report("P" + std::to_string(i));
  burst += Report("LAST");
  Drain(state, burst, n);
}
BENCHMARK(BM_DrainBurst_NewPilots)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
