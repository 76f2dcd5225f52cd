// From the connect (the pilot's OK) to the first other pilot shown, against
// a server that, like the network's, relays the pilots around to a client
// only once that client has sent its own first "@" report. Frames run at
// 30 Hz with the real socket threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "atc/Radio.h"
#include "bench/BenchFlight.h"
#include "bench/BenchPlugin.h"
#include "host/Host.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "ui/MainWindow.h"
#include "plugin/PluginState.h"
#include "tests/support/LineServer.h"
#include "traffic/PilotList.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ConnectToFirstTraffic(benchmark::State& state) {
  auto idle = FlyAmongTraffic();

  corvatest::LineServer server("127.0.0.1", 0);
  server.OnLine([](int, const std::string& line) -> std::vector<std::string> {
    if (line.empty() || line[0] != '@') return {};
    return {"@N:OTHER:1200:1:48.51000:2.26000:3500:120:1024:0"};
  });
  if (!server.Start()) std::abort();

  for (auto _ : state) {
    auto start = Clock::now(), next = start, last = start;
    if (!OpenConnection(server.Endpoint().c_str())) std::abort();
    const auto giveUp = start + std::chrono::seconds(20);
    while (!g_pilotList.Find("OTHER") && Clock::now() < giveUp) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      auto now = Clock::now();
      idle(std::chrono::duration<float>(now - last).count());
      last = now;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!g_pilotList.Find("OTHER")) state.SkipWithError("no traffic within 20 s");
    state.SetIterationTime(seconds);
    DisconnectFromNetwork();
    g_pilotList.Clear(false);
  }
}
BENCHMARK(BM_ConnectToFirstTraffic)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
