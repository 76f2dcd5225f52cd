// The cost of a frame with the main window open and no connection, and of
// one history line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/Host.h"
#include "host/HostApi.h"
#include "plugin/EntryPoints.h"
#include "plugin/History.h"
#include "plugin/IdleLoop.h"

namespace {

PluginCallbackRecord g_callbacks;

void StartPlugin() {
  static bool started = false;
  if (started) return;
  started = true;
  if (chdir(CORVA_ROOT_DIR) != 0) std::abort();
  setenv("XDG_CONFIG_HOME", "/tmp/corvalink-bench-config", 1);
  flyhost::Host::Get().settings.Load("/tmp/corvalink-bench-settings.ini");
  static HostApiTable table;
  flyhost::BuildHostTable(table);
  static PluginIdentityRecord identity;
  DLLInitPrivate(&table, 7);
  DLLInit(&g_callbacks, &identity);
  reinterpret_cast<MenuSetupCallbackFn>(g_callbacks.slot[kCbMenuSetup])();
  reinterpret_cast<KeyCallbackFn>(g_callbacks.slot[kCbKey])(68, 3);
}

void BM_IdleMainWindowOpenNotConnected(benchmark::State& state) {
  StartPlugin();
  auto idle = reinterpret_cast<IdleCallbackFn>(g_callbacks.slot[kCbIdle]);
  for (auto _ : state) {
    idle(1.0f / 30);
    // Keep the web download from starting during the run.
    g_weatherCountdown = 100.0f;
  }
}
BENCHMARK(BM_IdleMainWindowOpenNotConnected);

void BM_ShowMessage(benchmark::State& state) {
  StartPlugin();
  for (auto _ : state) ShowMessage("Added: %s", "ABC123");
}
BENCHMARK(BM_ShowMessage);

void BM_ShowMessagePlain(benchmark::State& state) {
  StartPlugin();
  for (auto _ : state) ShowMessage("Disconnected from standard network");
}
BENCHMARK(BM_ShowMessagePlain);

}  // namespace

BENCHMARK_MAIN();
