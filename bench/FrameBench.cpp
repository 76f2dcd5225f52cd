// The cost of a frame with the main window open and no connection, and of
// one history line.
#include <benchmark/benchmark.h>
#include <string>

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
