// What the live map costs the frame: LiveMapFrame at 60 frames a second with
// 50 or 5000 pilots, 20 controllers and a full history, one pilot moving in
// every frame (so that every snapshot differs and is published), with a page
// reading the event stream or without one. The time per iteration is one
// frame's share: a snapshot every 0.5 s, the frames between cost a countdown.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "atc/ATC.h"
#include "bench/BenchPlugin.h"
#include "map/LiveMap.h"
#include "plugin/History.h"
#include "traffic/PilotList.h"

namespace {

constexpr int kMapPort = 28740;
constexpr float kFrame = 1.0f / 60;

void World(int pilots) {
  BenchPlugin();
  StopLiveMap();
  flyhost::Host::Get().settings.WriteInt("Corvalink", "MapPort", kMapPort);
  StartLiveMap();
  if (LiveMapAddress().empty()) std::abort();  // the port is taken
  g_pilotList.Clear(true);
  for (int i = 0; i < pilots; ++i) {
    auto* pilot = new CPilot(("P" + std::to_string(i)).c_str(), 8);
    pilot->position = {(50 + i % 70 * 0.01) * 3600, (8.5 + i / 70 * 0.01) * 3600, 3000};
    pilot->speed = 400;
    std::snprintf(pilot->aircraftType, sizeof pilot->aircraftType, "B738");
    std::snprintf(pilot->model, sizeof pilot->model, "B738.cvx");
    g_pilotList.Add(pilot);
  }
  for (int i = g_atcList.Count(); i < 20; ++i) {
    auto* atc = new CATC;
    atc->SetCallsign(("EDDF_" + std::to_string(i) + "_CTR").c_str());
    atc->frequency = 120.0f + float(i) * 0.05f;
    atc->hasPosition = true;
    atc->latitude = 50;
    atc->longitude = 8.5;
    g_atcList.AddATC(atc);
  }
  for (int i = 0; i < 200; ++i) ShowMessage("EDDF_TWR: a message of the history, for the map");
}

void Frames(benchmark::State& state) {
  CPilot* mover = g_pilotList.At(0);
  for (auto _ : state) {
    mover->position.lat += 1;  // a new report in every frame, noted as its handler does
    g_pilotList.NoteChanged(mover);
    LiveMapFrame(kFrame);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LiveMapFrame(benchmark::State& state) {
  World(int(state.range(0)));
  Frames(state);
  StopLiveMap();
}
BENCHMARK(BM_LiveMapFrame)->Arg(50)->Arg(5000)->MinTime(3);

// The same with a page reading every snapshot from the event stream: the
// server's work is on its own threads, the frame's share should not change.
void BM_LiveMapFrameWithAPage(benchmark::State& state) {
  World(int(state.range(0)));
  const std::string address = LiveMapAddress();
  const std::string events = address.substr(address.find('/', 7)) + "events";
  std::atomic<bool> stop{false};
  std::atomic<long> received{0};
  std::thread page([&] {
    httplib::Client client("127.0.0.1", kMapPort);
    client.Get(events.c_str(), [&](const char*, size_t n) {
      received += long(n);
      return !stop.load();
    });
  });
  Frames(state);
  stop = true;
  StopLiveMap();  // ends the stream
  page.join();
  state.counters["page bytes/s"] =
      benchmark::Counter(double(received.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveMapFrameWithAPage)->Arg(5000)->MinTime(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
