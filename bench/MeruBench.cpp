// MERU in the plug-in: a peer's position message, sent as SendPosition
// sends it (80 bytes to all players, unguaranteed), until the plug-in in
// this process has moved that peer's traffic object in the host, in
// sessions of 2, 10 and 49 peers (the plug-in hosts, the others are peers
// of the DirectPlay substitute on loopback).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPlugin.h"
#include "bench/CpuTime.h"
#include "p2p/P2PSession.h"
#include "p2p/P2PState.h"
#include "p2p/PlayerList.h"
#include "platform/Time.h"
#include "dplay/Address.h"
#include "dplay/Com.h"
#include "dplay/Machine.h"
#include "dplay/WideText.h"

namespace {

using Clock = std::chrono::steady_clock;

// The messages keep the sender's rhythm: the plug-in's clock and the
// senders' stamps both step 150 ms per round, so every one is applied.
std::atomic<uint32_t> s_tick{1000};
// Stands still while frames run: only sendRound steps it. It is never set back, so time keeps
// rising from one session size to the next.
uint32_t Tick() { return s_tick.load(); }

// One remote peer. The object is its own handler context, so its address must stay fixed until
// Close; that is why the senders are held by unique_ptr in a growing vector.
struct Sender {
  IDirectPlay8Peer* dp = nullptr;
  std::atomic<bool> connected{false};
  static HRESULT Handler(void* context, DWORD type, void* message) {
    // A refused connect completes too, but leaves the flag false. The flag is atomic because
    // DirectPlay may call the handler on a worker thread.
    if (type == DPN_MSGID_CONNECT_COMPLETE)
      static_cast<Sender*>(context)->connected =
          static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == S_OK;
    return S_OK;
  }
};

// Voluntary and forced context switches of the process so far.
long ContextSwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

void Frame() { reinterpret_cast<IdleCallbackFn>(BenchPlugin().slot[kCbIdle])(0.033f); }

// The condition is tested before each frame, so one that already holds costs no frame. Returns
// false once the time is up.
bool RunFramesUntil(const std::function<bool()>& done, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    Frame();
    std::this_thread::sleep_for(
        std::chrono::microseconds(200));  // the host's frame pacing, shortened
  }
  return true;
}

void BM_PeerPositionToTraffic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int net = 200 + n % 50;
  BenchPlugin();
  platform::SetTickSource(Tick);
  dplay::SetMachineConfig({"127.0." + std::to_string(net) + ".2", "", "", ""});
  P2PHostSessionMenu();
  if (!P2PSessionActive()) {
    state.SkipWithError("the plug-in could not host");
    return;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::vector<std::unique_ptr<Sender>> senders;
  std::vector<std::string> names;
  for (int i = 1; i < n; ++i) {
    auto s = std::make_unique<Sender>();
    void* o = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                     &o);
    s->dp = static_cast<IDirectPlay8Peer*>(o);
    s->dp->Initialize(s.get(), &Sender::Handler, 0);
    names.push_back("PEER" + std::to_string(100 + i));
    std::u16string name = dplay::Widen(names.back());
    wire::DPPeerData data{};
    std::strcpy(data.modelFile, "C172.cvx");
    data.position = {48.0 * 3600, 2.0 * 3600 + i * 60, 3000};
    DPN_PLAYER_INFO info{
        sizeof info, DPNINFO_NAME | DPNINFO_DATA, name.data(), &data, sizeof data, 0};
    s->dp->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
    IDirectPlay8Address* device =
        dplay::MakeAddress("127.0." + std::to_string(net) + "." + std::to_string(i + 2), 7464);
    IDirectPlay8Address* to = dplay::MakeAddress("127.0." + std::to_string(net) + ".2", 7463);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kMeruApplication;
    DPNHANDLE h;
    s->dp->Connect(&desc, to, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &h, 0);
    to->Release();
    device->Release();
    Sender* raw = s.get();
    RunFramesUntil([raw] { return raw->connected.load(); }, 10);
    senders.push_back(std::move(s));
  }
  auto allBuilt = [&] {
    return g_p2pState.playerList->Count() == n - 1 &&
           flyhost::Host::Get().world.Traffic().size() == size_t(n - 1);
  };
  if (!RunFramesUntil(allBuilt, 30)) {
    std::string why = "the peers' aircraft were not all built: " +
                      std::to_string(g_p2pState.playerList->Count()) + " slots, " +
                      std::to_string(flyhost::Host::Get().world.Traffic().size()) + " objects";
    state.SkipWithError(why.c_str());
  } else {
    std::vector<uint8_t> message(80, 0);
    DPN_BUFFER_DESC buffer{80, message.data()};
    double lat = 48.0 * 3600;
    auto sendRound = [&] {
      s_tick += 150;
      uint32_t t = s_tick;
      lat += 1.0;
      SPosition at{lat, 2.0 * 3600, 3000};
      std::memcpy(message.data(), &t, 4);
      std::memcpy(message.data() + 56, &at, sizeof at);
      for (auto& s : senders) {
        DPNHANDLE h;
        s->dp->SendTo(0, &buffer, 1, 90, nullptr, &h, DPNSEND_NOCOMPLETE | DPNSEND_NOLOOPBACK);
      }
    };
    auto allMoved = [&] {
      for (const auto& t : flyhost::Host::Get().world.Traffic())
        if (t.position.lat != lat) return false;
      return true;
    };
    // The first message of each peer only sets the reference.
    for (int warm = 0; warm < 3; ++warm) {
      sendRound();
      RunFramesUntil(allMoved, 1);
    }
    int late = 0;
    double cpu0 = CpuSeconds();
    const long switches0 = ContextSwitches();
    for (auto _ : state) {
      sendRound();
      if (!RunFramesUntil(allMoved, 1)) ++late;
    }
    double cpu = CpuSeconds() - cpu0;
    state.counters["cpu_us_per_peer"] = cpu * 1e6 / double(state.iterations()) / (n - 1);
    state.counters["late"] = late;
    state.counters["switches_per_round"] =
        double(ContextSwitches() - switches0) / double(state.iterations());
  }
  for (auto& s : senders) {
    s->dp->Close(0);
    s->dp->Release();
  }
  CoUninitialize();
  P2PLeaveSessionMenu();
  RunFramesUntil([] { return flyhost::Host::Get().world.Traffic().empty(); }, 10);
  platform::SetTickSource(nullptr);
}
BENCHMARK(BM_PeerPositionToTraffic)
    ->Arg(2)
    ->Arg(10)
    ->Arg(49)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
