// One "@" report through handleAT: for a listed pilot (moved), and for a
// pilot seen for the first time (created, asked for its type, then removed
// again so that the list keeps its size), with 1 and 900 pilots listed; and
// the frame of the own report, in which every pilot counts down.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atc/Radio.h"
#include "host/Host.h"
#include "bench/BenchConnection.h"
#include "net/Dispatch.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"
#include "traffic/PositionUpdates.h"

namespace {

// A connection object, so that the type requests are queued.
struct Link {
  Link() {
    BenchConnection();
    CopyField(g_identity.callsign, "ME");
    g_pluginState.trafficDistanceLimit = 100;
  }
};

std::string Report(const std::string& callsign) {
  return "@N:" + callsign + ":1200:1:48.51000:2.26000:3500:120:1024:0";
}

// The list holds n pilots P0 .. P(n-1), each with its aircraft.
void ListPilots(int n) {
  static Link link;
  // A frame's own report may have moved the own aircraft since.
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  g_pilotList.Clear(true);
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<CPacket> p{CPacket::FromLine(Report("P" + std::to_string(i)).c_str())};
    HandView<&handleAT>(p.get());
    DrainOutgoing();
  }
  if (g_pilotList.Count() != n) std::abort();
}

void BM_HandleAT_KnownPilot(benchmark::State& state) {
  ListPilots(int(state.range(0)));
  // The first one listed: the lookup from the end walks the whole list.
  std::unique_ptr<CPacket> line{CPacket::FromLine(Report("P0").c_str())};
  for (auto _ : state) HandView<&handleAT>(line.get());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleAT_KnownPilot)->Arg(1)->Arg(900);

void BM_HandleAT_NewPilotThenRemoved(benchmark::State& state) {
  ListPilots(int(state.range(0)));
  std::unique_ptr<CPacket> line{CPacket::FromLine(Report("NEW1").c_str())};
  for (auto _ : state) {
    HandView<&handleAT>(line.get());
    g_pilotList.Remove(g_pilotList.Find("NEW1"));
    DrainOutgoing();
  }
  if (g_pilotList.Count() != state.range(0)) state.SkipWithError("the list size changed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleAT_NewPilotThenRemoved)->Arg(1)->Arg(900);

// A new pilot's report while the list is full (1000 listed): refused. The
// notices counter is what the host showed per line.
void BM_HandleAT_NewPilotListFull(benchmark::State& state) {
  ListPilots(CPilotList::kCapacity);
  std::vector<std::unique_ptr<CPacket>> lines;
  for (int i = 0; i < 4000; ++i)
    lines.emplace_back(CPacket::FromLine(Report("FAR" + std::to_string(i)).c_str()));
  const size_t shown = flyhost::Host::Get().output.Count();
  size_t next = 0;
  for (auto _ : state) {
    HandView<&handleAT>(lines[next].get());
    next = (next + 1) % lines.size();
  }
  DrainOutgoing();
  if (g_pilotList.Count() != CPilotList::kCapacity) state.SkipWithError("the list size changed");
  state.counters["notices_per_line"] =
      double(flyhost::Host::Get().output.Count() - shown) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleAT_NewPilotListFull);

// One frame in which the own report goes out and the pilots count down.
void BM_FrameWithOwnReport(benchmark::State& state) {
  ListPilots(int(state.range(0)));
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < g_pilotList.Count(); ++i) g_pilotList.At(i)->countdown = 8;
    g_pluginState.positionCountdown = 0.01f;
    g_pluginState.weatherCountdown = 100.0f;
    DrainOutgoing();
    state.ResumeTiming();
    idle(1.0f / 30);
  }
  if (g_pilotList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_FrameWithOwnReport)->Arg(1000);

// A frame in which 50 new pilots are heard, and one in which they go again.
void BM_FrameWithFiftyNewPilots(benchmark::State& state) {
  ListPilots(int(state.range(0)));
  auto idle = reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle]);
  std::vector<std::unique_ptr<CPacket>> lines;
  for (int i = 0; i < 50; ++i)
    lines.emplace_back(CPacket::FromLine(Report("NEW" + std::to_string(i)).c_str()));
  for (auto _ : state) {
    for (auto& line : lines) HandView<&handleAT>(line.get());
    g_pluginState.weatherCountdown = 100.0f;
    idle(1.0f / 30);
    for (int i = 0; i < 50; ++i)
      g_pilotList.Remove(g_pilotList.Find(("NEW" + std::to_string(i)).c_str()));
    idle(1.0f / 30);
    state.PauseTiming();
    DrainOutgoing();
    g_pluginState.positionCountdown = 5.0f;
    state.ResumeTiming();
  }
  if (g_pilotList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_FrameWithFiftyNewPilots)->Arg(900)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
