// The way of one received line: read and cut from the stream, queued,
// then taken off the queue and dispatched; and the own position report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchConnection.h"
#include "net/Dispatch.h"
#include "net/LineCutter.h"
#include "net/Identity.h"
#include "net/PositionReport.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"
#include "traffic/PilotList.h"
#include "traffic/PositionUpdates.h"
#include "atc/Radio.h"

namespace {

void ReceiveAndDispatch(benchmark::State& state, const std::string& line) {
  int server = BenchConnection();
  std::string wire = line + "\r\n";
  char buffer[2048];
  CLineCutter cutter;
  std::vector<std::string> lines;
  for (auto _ : state) {
    if (write(server, wire.data(), wire.size()) != ssize_t(wire.size())) std::abort();
    lines.clear();
    while (lines.empty()) {
      ssize_t n = recv(g_pSocket->Handle(), buffer, sizeof buffer, 0);
      if (n <= 0) std::abort();
      cutter.Feed(buffer, size_t(n), lines);
    }
    CPacket* packet = CPacket::FromLine(lines.front().c_str());
    {
      platform::Lock lock(g_csIncoming);
      g_pSocket->Incoming().Push(packet);
    }
    handleIncomingMessage();
    DrainOutgoing();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LineToDispatcher_Ignored(benchmark::State& state) {
  ReceiveAndDispatch(state, "#DLSERVER:ABC123:0:0");
}
BENCHMARK(BM_LineToDispatcher_Ignored);

void BM_LineToDispatcher_PingAnswered(benchmark::State& state) {
  CopyField(g_identity.callsign, "ME");
  ReceiveAndDispatch(state, "$PIABC123:ME:123");
}
BENCHMARK(BM_LineToDispatcher_PingAnswered);

void BM_LineToDispatcher_PositionLine(benchmark::State& state) {
  ReceiveAndDispatch(state, "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0");
}
BENCHMARK(BM_LineToDispatcher_PositionLine);

// A known pilot's report, end to end, with 1000 pilots listed (each with its
// traffic object in the host): the one reported is in the middle of both
// lists. The fixed iteration counts are for instruction counts (callgrind:
// the difference of two runs, divided by the difference of iterations).
void BM_LineToDispatcher_KnownPilot(benchmark::State& state) {
  BenchConnection();
  CopyField(g_identity.callsign, "ME");
  g_pluginState.trafficDistanceLimit = 100;
  g_flyParameters.position = {48.5 * 3600, 2.25 * 3600, 3500};
  auto report = [](int i) {
    return "@N:P" + std::to_string(i) + ":1200:1:48.51000:2.26000:3500:120:1024:0";
  };
  constexpr int kListed = 1000;
  g_pilotList.Clear(true);
  for (int i = 0; i < kListed; ++i) {
    std::unique_ptr<CPacket> p{CPacket::FromLine(report(i).c_str())};
    HandView<&handleAT>(p.get());
    DrainOutgoing();
  }
  if (g_pilotList.Count() != kListed) std::abort();
  ReceiveAndDispatch(state, report(kListed / 2));
}
BENCHMARK(BM_LineToDispatcher_KnownPilot);
BENCHMARK(BM_LineToDispatcher_KnownPilot)->Iterations(2000);
BENCHMARK(BM_LineToDispatcher_KnownPilot)->Iterations(12000);

void BM_HandlePositionUpdate(benchmark::State& state) {
  BenchConnection();
  CopyField(g_identity.callsign, "ABC123");
  for (auto _ : state) {
    handlePositionUpdate();
    DrainOutgoing();
  }
}
BENCHMARK(BM_HandlePositionUpdate);

}  // namespace

BENCHMARK_MAIN();
