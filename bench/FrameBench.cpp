// The cost of a frame with the main window open and no connection, and of
// one history line.
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>

#include "bench/CpuTime.h"

#include "bench/BenchPlugin.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"

namespace {

void BM_IdleMainWindowOpenNotConnected(benchmark::State& state) {
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  for (auto _ : state) {
    idle(1.0f / 30);
    // Keep the web download from starting during the run.
    g_pluginState.weatherCountdown = 100.0f;
  }
}
BENCHMARK(BM_IdleMainWindowOpenNotConnected);

// The whole plug-in idle (main window open, nothing connected) with frames
// at 30 Hz for 3 s: the process's CPU as a share of one core.
void BM_IdleCpuMainWindowOpen(benchmark::State& state) {
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (next - start < std::chrono::seconds(3)) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      g_pluginState.weatherCountdown = 100.0f;
      idle(1.0f / 30);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = (CpuSeconds() - cpu0) * 100 / wall;
  }
}
BENCHMARK(BM_IdleCpuMainWindowOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShowMessage(benchmark::State& state) {
  BenchPlugin();
  for (auto _ : state) ShowMessage("Added: %s", "ABC123");
}
BENCHMARK(BM_ShowMessage);

void BM_ShowMessagePlain(benchmark::State& state) {
  BenchPlugin();
  for (auto _ : state) ShowMessage("Disconnected from standard network");
}
BENCHMARK(BM_ShowMessagePlain);

}  // namespace

BENCHMARK_MAIN();
