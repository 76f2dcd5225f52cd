// The way of one received line: read and cut from the stream, queued,
// then taken off the queue and dispatched; and the own position report.
// The time is the product's part only, from the bytes in the reader's hands
// to the line's dispatch: the server's write and the loopback hop are the
// bench's ("loopback_us"), the reader's recv the kernel's ("recv_us"), each
// timed apart.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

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
  using Clock = std::chrono::steady_clock;
  double loopback = 0, received = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (write(server, wire.data(), wire.size()) != ssize_t(wire.size())) std::abort();
    pollfd readable{g_pSocket->Handle(), POLLIN, 0};
    if (poll(&readable, 1, 1000) != 1) std::abort();
    auto t1 = Clock::now();
    ssize_t n = recv(g_pSocket->Handle(), buffer, sizeof buffer, 0);
    if (n != ssize_t(wire.size())) std::abort();  // one line a write, read whole
    auto t2 = Clock::now();
    lines.clear();
    cutter.Feed(buffer, size_t(n), lines);
    if (lines.size() != 1) std::abort();
    CPacket* packet = CPacket::FromLine(lines.front().c_str());
    {
      platform::Lock lock(g_csIncoming);
      g_pSocket->Incoming().Push(packet);
    }
    handleIncomingMessage();
    DrainOutgoing();
    auto t3 = Clock::now();
    loopback += std::chrono::duration<double>(t1 - t0).count();
    received += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["loopback_us"] = loopback * 1e6 / double(state.iterations());
  state.counters["recv_us"] = received * 1e6 / double(state.iterations());
}

void BM_LineToDispatcher_Ignored(benchmark::State& state) {
  ReceiveAndDispatch(state, "#DLSERVER:ABC123:0:0");
}
BENCHMARK(BM_LineToDispatcher_Ignored)->UseManualTime();

void BM_LineToDispatcher_PingAnswered(benchmark::State& state) {
  CopyField(g_identity.callsign, "ME");
  ReceiveAndDispatch(state, "$PIABC123:ME:123");
}
BENCHMARK(BM_LineToDispatcher_PingAnswered)->UseManualTime();

void BM_LineToDispatcher_PositionLine(benchmark::State& state) {
  ReceiveAndDispatch(state, "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0");
}
BENCHMARK(BM_LineToDispatcher_PositionLine)->UseManualTime();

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
BENCHMARK(BM_LineToDispatcher_KnownPilot)->UseManualTime();
BENCHMARK(BM_LineToDispatcher_KnownPilot)->Iterations(2000)->UseManualTime();
BENCHMARK(BM_LineToDispatcher_KnownPilot)->Iterations(12000)->UseManualTime();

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
