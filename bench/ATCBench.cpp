// The controller list near its 10000 entries, with the ATC window open: a
// "%" line of a listed controller, a new controller that comes and goes, and
// a frame in which a burst of new controllers arrives.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "atc/ATC.h"
#include "atc/ATCList.h"
#include "atc/ATCState.h"
#include "atc/Radio.h"
#include "bench/BenchConnection.h"
#include "bench/BenchPlugin.h"
#include "host/Host.h"
#include "net/Dispatch.h"
#include "net/Packet.h"
#include "plugin/HostApi.h"
#include "plugin/PluginState.h"

namespace {

void Line(const std::string& text) {
  std::unique_ptr<CPacket> packet{CPacket::FromLine(text.c_str())};
  if (text[0] == '%')
    HandView<&handlePERCENT>(packet.get());
  else
    HandView<&handleDA>(packet.get());
}

std::string Percent(const std::string& callsign) {
  return "%" + callsign + ":19900:4:50:3:50.03:8.57:364";
}

// UNICOM_CTR and n - 1 controllers C1_TWR ..., the ATC window open.
// Filled straight into the list (lines would rebuild the window each time).
void ListControllers(int n) {
  PluginCallbackRecord& callbacks = BenchPlugin();
  HostCloseWindow(FourCC("cvTC"));
  if (g_atcState.unicomPending) Line(Percent("C1_TWR"));
  ClearATCs();
  for (int i = 1; g_atcList.Count() < n; ++i) {
    CATC* record = new CATC;
    record->SetCallsign(("C" + std::to_string(i) + "_TWR").c_str());
    record->SetFrequencyText("19900");
    record->frequency = 119.9f;
    record->countdown = 12;
    g_atcList.AddATC(record);
  }
  auto event = reinterpret_cast<WindowEventCallbackFn>(callbacks.slot[kCbWindowEvent]);
  event(g_pluginState.pluginHandle, FourCC("cvMN"), FourCC("atc_"), FourCC("slct"), FourCC("atcd"));
  if (!HostIsWindowOpen(FourCC("cvTC"))) std::abort();
}

void Frame() {
  g_pluginState.weatherCountdown = 100.0f;
  reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle])(1.0f / 30);
}

void BM_PercentKnownController(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  const std::string line = Percent("C1_TWR");  // the first listed after UNICOM
  for (auto _ : state) Line(line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PercentKnownController)->Arg(9990);

// A new controller's line and its logoff, each followed by a frame.
void BM_NewControllerComesAndGoes(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  const std::string percent = Percent("NEW_TWR"), logoff = "#DANEW_TWR";
  for (auto _ : state) {
    Line(percent);
    Frame();
    Line(logoff);
    Frame();
  }
  if (g_atcList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_NewControllerComesAndGoes)->Arg(9990)->Unit(benchmark::kMillisecond);

// The frame with one new controller's line; its logoff is not timed.
void BM_FrameWithNewController(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  const std::string percent = Percent("NEW_TWR"), logoff = "#DANEW_TWR";
  for (auto _ : state) {
    Line(percent);
    Frame();
    state.PauseTiming();
    Line(logoff);
    Frame();
    state.ResumeTiming();
  }
  if (g_atcList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_FrameWithNewController)->Arg(9990)->Unit(benchmark::kMillisecond);

// 50 new controllers in one frame, then their logoffs in the next.
void BM_FrameWithFiftyNewControllers(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) Line(Percent("N" + std::to_string(i) + "_APP"));
    Frame();
    for (int i = 0; i < 50; ++i) Line("#DAN" + std::to_string(i) + "_APP");
    Frame();
  }
  if (g_atcList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_FrameWithFiftyNewControllers)->Arg(9900)->Unit(benchmark::kMillisecond);

// A listed controller's logoff and the frame that shows it; the controller
// comes back (at the end of the list) untimed.
void BM_ControllerLogoff(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  int k = 1;
  for (auto _ : state) {
    const std::string callsign = "C" + std::to_string(k) + "_TWR";
    Line("#DA" + callsign);
    Frame();
    state.PauseTiming();
    Line(Percent(callsign));
    Frame();
    k = k % 5000 + 1;
    state.ResumeTiming();
  }
  if (g_atcList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_ControllerLogoff)->Arg(9990)->Unit(benchmark::kMicrosecond);
// For instruction counts (callgrind, toggled on handleDA and the frame's
// window refresh; the difference of the two runs).
BENCHMARK(BM_ControllerLogoff)->Arg(9990)->Iterations(20);
BENCHMARK(BM_ControllerLogoff)->Arg(9990)->Iterations(120);

// The pilot turns COM 1 to a frequency no controller is listed on.
void BM_ComChange(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  const float frequencies[2] = {118.05f, 118.1f};
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g_flyParameters.comTrackingArmed = 1;
    flyhost::Host::Get().world.UpdateUser(
        [&](flyhost::UserAircraft& user) { user.com1 = frequencies[next]; });
    next ^= 1;
    state.ResumeTiming();
    TrackComFrequency();
  }
}
BENCHMARK(BM_ComChange)->Arg(9990)->Unit(benchmark::kMicrosecond);

// The frame of the own report, in which every controller counts down.
void BM_FrameWithOwnReport(benchmark::State& state) {
  ListControllers(int(state.range(0)));
  BenchConnection();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < g_atcList.Count(); ++i) g_atcList.At(i)->countdown = 12;
    g_pluginState.positionCountdown = 0.01f;
    DrainOutgoing();
    state.ResumeTiming();
    Frame();
  }
  if (g_atcList.Count() != state.range(0)) state.SkipWithError("the list size changed");
}
BENCHMARK(BM_FrameWithOwnReport)->Arg(9990)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
