// The DirectPlay substitute on loopback: how long a datagram takes from
// SendTo to the receivers' handlers, and the CPU it costs per peer, in
// sessions of 2, 10 and 49 peers.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/CpuTime.h"
#include "dplay/Address.h"
#include "dplay/Com.h"
#include "dplay/DPlay8.h"
#include "dplay/WideText.h"

namespace {

using namespace dplay;
using Clock = std::chrono::steady_clock;

// Handlers count every datagram here; the bench sleeps until the count
// reaches its target, woken by the last handler, instead of polling.
struct Arrivals {
  std::atomic<int> count{0}, target{INT_MAX};
  std::mutex m;
  std::condition_variable reached;
  void Add() {
    if (++count < target) return;
    std::lock_guard<std::mutex> lock(m);
    reached.notify_all();
  }
  bool WaitFor(int n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m);
    target = n;
    bool got = reached.wait_for(lock, limit, [&] { return count >= n; });
    target = INT_MAX;
    return got;
  }
};

// The calling thread's CPU seconds: the bench's own waiting, taken out of
// the product's figure.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Host and joining peers give the same GUID, since DirectPlay uses it to tell applications apart.
const GUID kApp = {0xD6ECA838, 0x013C, 0x44A3, {0x85, 0xEC, 0xDA, 0xDD, 0xC7, 0x7A, 0xB0, 0x3E}};

struct BenchPeer {
  IDirectPlay8Peer* dp = nullptr;
  std::atomic<int> players{0}, received{0};
  std::atomic<int64_t> latencyNs{0};
  std::atomic<bool> connected{false};
  Arrivals* arrivals = nullptr;

  static HRESULT Handler(void* context, DWORD type, void* message) {
    auto* self = static_cast<BenchPeer*>(context);
    if (type == DPN_MSGID_CREATE_PLAYER) self->players++;
    if (type == DPN_MSGID_CONNECT_COMPLETE)
      self->connected = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == S_OK;
    if (type == DPN_MSGID_RECEIVE) {
      auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      int64_t sent;
      std::memcpy(&sent, m->pReceiveData, sizeof sent);
      self->latencyNs += Clock::now().time_since_epoch().count() - sent;
      self->received++;
      if (self->arrivals) self->arrivals->Add();
    }
    return S_OK;
  }
};

// A session of n peers on 127.0.<net>.2 upwards, every link made.
struct Session {
  explicit Session(int n, int net) : peers(n) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < n; ++i) {
      auto& p = peers[i];
      p = std::make_unique<BenchPeer>();
      p->arrivals = &arrivals;
      void* o = nullptr;
      CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                       &o);
      p->dp = static_cast<IDirectPlay8Peer*>(o);
      p->dp->Initialize(p.get(), &BenchPeer::Handler, 0);
      std::string ip = "127.0." + std::to_string(net) + "." + std::to_string(i + 2);
      IDirectPlay8Address* device = MakeAddress(ip, i == 0 ? 7463 : 7464);
      DPN_APPLICATION_DESC desc{};
      desc.dwSize = sizeof desc;
      desc.guidApplication = kApp;
      desc.dwFlags = 0x244;
      desc.dwMaxPlayers = 50;
      if (i == 0) {
        p->dp->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        host = ip;
      } else {
        IDirectPlay8Address* to = MakeAddress(host, 7463);
        DPNHANDLE h;
        p->dp->Connect(&desc, to, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &h, 0);
        to->Release();
        auto end = Clock::now() + std::chrono::seconds(10);
        while (!p->connected && Clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      device->Release();
    }
    auto end = Clock::now() + std::chrono::seconds(20);
    for (auto& p : peers)
      while (p->players < n && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Session() {
    for (auto& p : peers) {
      p->dp->Close(0);
      p->dp->Release();
    }
    CoUninitialize();
  }
  bool Complete() const {
    for (auto& p : peers)
      if (p->players != static_cast<int>(peers.size())) return false;
    return true;
  }
  int Received() const {
    int r = 0;
    for (auto& p : peers) r += p->received;
    return r;
  }
  Arrivals arrivals;
  std::vector<std::unique_ptr<BenchPeer>> peers;
  std::string host;
};

// One peer sends an 80-byte datagram to all; the iteration ends when every
// other peer's handler has it. The CPU figure leaves out the bench's thread
// while it waits ("bench_wait_cpu_us", per datagram sent).
void BM_SendToHandlerLatency(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Session s(n, 170 + n % 80);
  if (!s.Complete()) {
    state.SkipWithError("the session did not form");
    return;
  }
  std::vector<uint8_t> message(80);
  DPN_BUFFER_DESC buffer{80, message.data()};
  int expected = 0;
  double cpu0 = CpuSeconds();
  double waitCpu = 0;
  int lost = 0;
  for (auto _ : state) {
    int64_t now = Clock::now().time_since_epoch().count();
    std::memcpy(message.data(), &now, sizeof now);
    DPNHANDLE h;
    s.peers[0]->dp->SendTo(0, &buffer, 1, 100, nullptr, &h, 0x22);
    expected += n - 1;
    double wait0 = ThreadCpuSeconds();
    s.arrivals.WaitFor(expected, std::chrono::milliseconds(200));
    waitCpu += ThreadCpuSeconds() - wait0;
    if (s.Received() < expected) {
      lost += expected - s.Received();
      expected = s.Received();
    }
  }
  double cpu = CpuSeconds() - cpu0 - waitCpu;
  int64_t total = 0;
  for (auto& p : s.peers) total += p->latencyNs;
  int got = s.Received();
  state.counters["latency_us"] = got ? total / 1000.0 / got : 0;
  state.counters["cpu_us_per_peer"] = cpu * 1e6 / double(state.iterations()) / n;
  state.counters["bench_wait_cpu_us"] = waitCpu * 1e6 / double(state.iterations());
  state.counters["lost"] = lost;
}
BENCHMARK(BM_SendToHandlerLatency)
    ->Arg(2)
    ->Arg(10)
    ->Arg(49)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The whole session at the plug-in's rhythm: every peer sends its position
// to all every 150 ms; CPU per peer, as a share of one core.
void BM_SessionCpuPerPeer(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Session s(n, 100 + n % 80);
  if (!s.Complete()) {
    state.SkipWithError("the session did not form");
    return;
  }
  std::vector<uint8_t> message(80);
  DPN_BUFFER_DESC buffer{80, message.data()};
  for (auto _ : state) {
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    for (int round = 0; round < 10; ++round) {  // 1.5 s
      // One reading serves all senders of the round, so the latency of a later sender includes the
      // SendTo calls made before its own.
      int64_t now = Clock::now().time_since_epoch().count();
      std::memcpy(message.data(), &now, sizeof now);
      for (auto& p : s.peers) {
        DPNHANDLE h;
        p->dp->SendTo(0, &buffer, 1, 100, nullptr, &h, 0x22);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // 0.3 s of CPU in 1.5 s of wall time is 20 percent, which among 10 peers makes 2 each.
    state.counters["cpu_percent_per_peer"] = (CpuSeconds() - cpu0) / wall * 100 / n;
  }
  int64_t total = 0;
  for (auto& p : s.peers) total += p->latencyNs;
  int got = s.Received();
  state.counters["latency_us"] = got ? total / 1000.0 / got : 0;
  state.counters["delivered"] = got;
  // Each peer's datagram goes to n - 1 others: 10 rounds of 10 peers make 900, to be compared with
  // delivered.
  state.counters["sent_to"] = double(state.iterations()) * 10 * n * (n - 1);
}
BENCHMARK(BM_SessionCpuPerPeer)
    ->Arg(2)
    ->Arg(10)
    ->Arg(49)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
