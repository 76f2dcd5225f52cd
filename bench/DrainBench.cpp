// A loopback server sends a burst of N lines at once; frames run at 30 Hz
// with the real socket threads until the last line has reached its handler.
// Measured: lines per second from the burst to the handlers, and the cost of
// the frames while the burst drains (mean and longest DLLIdle).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "atc/Radio.h"
#include "bench/BenchFlight.h"
#include "bench/BenchPlugin.h"
#include "bench/CpuTime.h"
#include "bench/LoopbackListener.h"
#include "net/Connection.h"
#include "net/Identity.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "frame/IdleLoop.h"
#include "map/LiveMap.h"
#include "plugin/PluginState.h"
#include "traffic/Pilot.h"
#include "traffic/PilotList.h"
#include "ui/MainWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of this thread so far, up to now (getrusage leaves out the
// running slice, which is all of a frame).
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of another thread of this process so far.
double ThreadCpuSeconds(std::thread& thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0)
    return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What the server's threads used, so that the plug-in's share can be told.
std::atomic<double> s_serverCpu{0};
void AddServerCpu(double seconds) {
  double old = s_serverCpu.load();
  while (!s_serverCpu.compare_exchange_weak(old, old + seconds)) {
  }
}

std::string Report(const std::string& callsign) {
  return "@N:" + callsign + ":1200:1:48.51000:2.26000:3500:120:1024:0\r\n";
}

// A listener that accepts one client, reads and drops whatever it sends.
class BurstServer {
 public:
  BurstServer() { listener_ = LoopbackListener(&port_); }
  ~BurstServer() {
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  void Accept() {
    client_ = accept(listener_, nullptr, nullptr);
    if (client_ < 0) std::abort();
    // Each write goes out at once, as its own segment, however soon the
    // client acknowledges the last one.
    int one = 1;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    reader_ = std::thread([fd = client_] {
      const double cpu0 = ThreadCpuSeconds();
      char sink[4096];
      while (recv(fd, sink, sizeof sink, 0) > 0) {
      }
      AddServerCpu(ThreadCpuSeconds() - cpu0);
    });
  }
  void SetNoDelay(bool on) {
    int v = on ? 1 : 0;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
  }
  // CPU seconds of the thread that reads what the client sends.
  double ReaderCpuSeconds() { return reader_.joinable() ? ThreadCpuSeconds(reader_) : 0; }
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) std::abort();
      sent += size_t(n);
    }
  }

 private:
  int listener_ = -1, client_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
};

// Sends `burst` (ending in a line from the pilot LAST) in one go, then runs
// frames until LAST is listed.
void Drain(benchmark::State& state, const std::string& burst, int lines,
           std::chrono::microseconds frame = std::chrono::microseconds(33333)) {
  auto idle = FlyAmongTraffic();

  for (auto _ : state) {
    BurstServer server;
    std::thread connect([&] { server.Accept(); });
    if (!OpenConnection(server.Endpoint().c_str())) std::abort();
    connect.join();
    // Sent from a thread of its own: a burst bigger than the socket buffers
    // waits for the reader, which waits for the frames.
    s_serverCpu = 0;
    const double cpu0 = CpuSeconds();
    std::thread send([&] {
      const double own = ThreadCpuSeconds();
      server.Send(burst);
      AddServerCpu(ThreadCpuSeconds() - own);
    });

    auto start = Clock::now(), next = start, last = start;
    double longest = 0, total = 0, longestCpu = 0;
    long frames = 0;
    const auto giveUp = start + std::chrono::seconds(180);
    while (!g_pilotList.Find("LAST") && Clock::now() < giveUp) {
      next += frame;
      std::this_thread::sleep_until(next);
      auto now = Clock::now();
      const double cpu = ThreadCpuSeconds();
      idle(std::chrono::duration<float>(now - last).count());
      last = now;
      double cost = std::chrono::duration<double, std::milli>(Clock::now() - now).count();
      longest = std::max(longest, cost);
      longestCpu = std::max(longestCpu, (ThreadCpuSeconds() - cpu) * 1e3);
      total += cost;
      ++frames;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    send.join();
    state.counters["plugin_cpu_ms"] = (CpuSeconds() - cpu0 - s_serverCpu) * 1e3;
    if (!g_pilotList.Find("LAST")) state.SkipWithError("the burst did not drain in 180 s");
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = lines / seconds;
    state.counters["frames"] = double(frames);
    state.counters["frame_mean_ms"] = frames ? total / double(frames) : 0;
    state.counters["frame_max_ms"] = longest;
    // The same on the CPU: on a loaded machine a frame may wait for it too.
    state.counters["frame_max_cpu_ms"] = longestCpu;
    state.counters["pilots_listed"] = g_pilotList.Count();
    DisconnectFromNetwork();
  }
}

// n-1 lines the plug-in reads and ignores, then a report that ends the burst.
std::string IgnoredLinesThenReport(int n) {
  std::string burst;
  for (int i = 1; i < n; ++i) burst += "#DLSERVER:ME:" + std::to_string(i) + ":0\r\n";
  return burst + Report("LAST");
}

// Lines the dispatcher drops at once: the way through the network alone.
void BM_DrainBurst_IgnoredLines(benchmark::State& state) {
  int n = int(state.range(0));
  Drain(state, IgnoredLinesThenReport(n), n);
}
BENCHMARK(BM_DrainBurst_IgnoredLines)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same with a host that runs a frame every millisecond: the queue is
// emptied faster than the server fills it, so the lines per second show how
// soon the reader queues again once the queue had been full.
void BM_DrainBurst_IgnoredLinesFastHost(benchmark::State& state) {
  int n = int(state.range(0));
  Drain(state, IgnoredLinesThenReport(n), n, std::chrono::microseconds(1000));
}
BENCHMARK(BM_DrainBurst_IgnoredLinesFastHost)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The host takes every line off a full incoming queue at once: the time
// until the reader has queued lines again (the server has plenty more).
void BM_ReaderRefillsAFullQueue(benchmark::State& state) {
  FlyAmongTraffic();
  std::string burst;
  for (int i = 0; i < 200000; ++i) burst += "#DLSERVER:ME:" + std::to_string(i) + ":0\r\n";
  BurstServer server;
  std::thread connect([&] { server.Accept(); });
  if (!OpenConnection(server.Endpoint().c_str())) std::abort();
  connect.join();
  std::atomic<bool> sent{false};
  std::thread send([&] {
    server.Send(burst);
    sent = true;
  });
  auto queued = [] {
    platform::Lock lock(g_csIncoming);
    return g_pSocket->Incoming().Count();
  };
  for (auto _ : state) {
    while (queued() < CPacketQueue::kCapacity)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto start = Clock::now();
    {
      platform::Lock lock(g_csIncoming);
      while (CPacket* p = g_pSocket->Incoming().Pop()) delete p;
    }
    while (queued() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // The rest of the burst is taken, so that the server's send ends.
  while (!sent || queued() > 0) {
    {
      platform::Lock lock(g_csIncoming);
      while (CPacket* p = g_pSocket->Incoming().Pop()) delete p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  send.join();
  DisconnectFromNetwork();
}
BENCHMARK(BM_ReaderRefillsAFullQueue)
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The first reports of n pilots in range: each becomes a listed aircraft and
// asks for its type.
void BM_DrainBurst_NewPilots(benchmark::State& state) {
  int n = int(state.range(0));
  std::string burst;
  for (int i = 1; i < n; ++i) burst += Report("P" + std::to_string(i));
  burst += Report("LAST");
  Drain(state, burst, n);
}
BENCHMARK(BM_DrainBurst_NewPilots)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 1000 pilots in range, each reporting every 5 s, each report its own TCP
// segment (a line every 5 ms): the plug-in's CPU over 10 s of frames at
// 30 Hz, as a share of one core, once all are listed; without a live map
// page (0) and with one reading the event stream (1). The plug-in's share is
// its frames (the thread's CPU inside DLLIdle: the host's wait between
// frames is not the plug-in's) and its own threads (the process less this
// thread and the server's threads).
void BM_ThousandPilotsReporting(benchmark::State& state) {
  auto idle = FlyAmongTraffic();
  std::vector<std::string> reports;
  for (int i = 0; i < 1000; ++i) reports.push_back(Report("P" + std::to_string(i)));
  // The page's reading is the server's work, on its threads: counted apart.
  std::atomic<bool> pageStop{false};
  std::thread page;
  if (state.range(0) != 0) {
    const std::string address = LiveMapAddress();
    if (address.empty()) std::abort();
    const size_t path = address.find('/', 7);
    const int port = std::atoi(address.substr(address.rfind(':', path) + 1).c_str());
    page = std::thread([&, port, events = address.substr(path) + "events"] {
      httplib::Client client("127.0.0.1", port);
      client.Get(events.c_str(), [&](const char*, size_t) { return !pageStop.load(); });
    });
  }

  for (auto _ : state) {
    BurstServer server;
    std::thread connect([&] { server.Accept(); });
    if (!OpenConnection(server.Endpoint().c_str())) std::abort();
    connect.join();
    std::string all;
    for (const auto& r : reports) all += r;
    server.Send(all);
    std::atomic<bool> stop{false};
    double inFrames = 0;  // this thread's CPU inside DLLIdle
    auto frame = [&, last = Clock::now()]() mutable {
      auto now = Clock::now();
      const double cpu = ThreadCpuSeconds();
      idle(std::chrono::duration<float>(now - last).count());
      inFrames += ThreadCpuSeconds() - cpu;
      last = now;
    };
    auto next = Clock::now();
    const auto giveUp = next + std::chrono::seconds(30);
    while (g_pilotList.Count() < 1000 && Clock::now() < giveUp) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      frame();
    }
    if (g_pilotList.Count() < 1000) state.SkipWithError("the pilots were not all listed");
    // A second of frames without lines first: what a frame costs by itself.
    inFrames = 0;
    for (int i = 0; i < 30; ++i) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      frame();
    }
    state.counters["quiet_frame_us"] = inFrames * 1e6 / 30;
    s_serverCpu = 0;
    std::thread sender([&] {
      const double own = ThreadCpuSeconds();
      auto at = Clock::now();
      for (size_t i = 0; !stop; i = (i + 1) % reports.size()) {
        at += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(at);
        server.Send(reports[i]);
      }
      AddServerCpu(ThreadCpuSeconds() - own);
    });
    inFrames = 0;
    const double cpu0 = CpuSeconds(), own0 = ThreadCpuSeconds(),
                 serverReader0 = server.ReaderCpuSeconds(),
                 page0 = page.joinable() ? ThreadCpuSeconds(page) : 0;
    const auto start = Clock::now();
    long frames = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      frame();
      ++frames;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double own = ThreadCpuSeconds() - own0;
    const double serverReader = server.ReaderCpuSeconds() - serverReader0 +
                                (page.joinable() ? ThreadCpuSeconds(page) - page0 : 0);
    stop = true;
    sender.join();
    const double threads = CpuSeconds() - cpu0 - own - s_serverCpu - serverReader;
    state.counters["plugin_cpu_percent"] = (inFrames + threads) * 100 / wall;
    state.counters["frames_cpu_percent"] = inFrames * 100 / wall;
    state.counters["frame_us"] = frames ? inFrames * 1e6 / double(frames) : 0;
    state.counters["threads_cpu_percent"] = threads * 100 / wall;
    state.counters["pilots_listed"] = g_pilotList.Count();
    DisconnectFromNetwork();
    g_pilotList.Clear(false);
  }
  if (page.joinable()) {
    pageStop = true;
    StopLiveMap();  // ends the stream
    page.join();
  }
}
BENCHMARK(BM_ThousandPilotsReporting)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// How long a known pilot's report takes from the server's send to the start
// of the frame that handles it, frames at 30 Hz, a report every 4-6 ms; from
// a server that sends each line at once (0) and one that holds small writes
// until the last is acknowledged (Nagle's algorithm, 1).
void BM_ReportLatency(benchmark::State& state) {
  const bool nagle = state.range(0) != 0;
  auto idle = FlyAmongTraffic();
  constexpr int kPilots = 200, kReports = 1500;
  auto altitude = [](int i) { return 5000 + i; };
  auto report = [&](int i) {
    return "@N:L" + std::to_string(i % kPilots) +
           ":1200:1:48.51000:2.26000:" + std::to_string(altitude(i)) + ":120:1024:0\r\n";
  };
  auto runFrames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(33333));
      idle(0.033f);
    }
  };
  for (auto _ : state) {
    BurstServer server;
    std::thread connect([&] { server.Accept(); });
    if (!OpenConnection(server.Endpoint().c_str())) std::abort();
    connect.join();
    server.SetNoDelay(!nagle);
    std::string first;
    for (int i = 0; i < kPilots; ++i) first += Report("L" + std::to_string(i));
    server.Send(first);
    for (int i = 0; i < 300 && g_pilotList.Count() < kPilots; ++i) runFrames(1);
    runFrames(30);  // the type exchange is over
    auto sentAt = std::make_unique<std::atomic<Clock::rep>[]>(kReports);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      auto at = Clock::now();
      for (int i = 0; i < kReports && !stop; ++i) {
        at += std::chrono::microseconds(4000 + (i * 7919) % 2000);
        std::this_thread::sleep_until(at);
        sentAt[i] = Clock::now().time_since_epoch().count();
        server.Send(report(i));
      }
    });
    auto handled = [&](int i) {
      CPilot* pilot = g_pilotList.Find(("L" + std::to_string(i % kPilots)).c_str());
      return pilot && pilot->position.alt > altitude(i) - 0.5;
    };
    std::vector<double> waits;
    auto next = Clock::now();
    const auto giveUp = next + std::chrono::seconds(30);
    while (int(waits.size()) < kReports && Clock::now() < giveUp) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      const auto frame = Clock::now();
      idle(0.033f);
      while (int(waits.size()) < kReports && handled(int(waits.size()))) {
        const Clock::time_point sent{Clock::duration(sentAt[waits.size()].load())};
        waits.push_back(std::chrono::duration<double, std::milli>(frame - sent).count());
      }
    }
    stop = true;
    sender.join();
    if (int(waits.size()) < kReports) state.SkipWithError("reports were not handled");
    std::sort(waits.begin(), waits.end());
    double sum = 0;
    for (double w : waits) sum += w;
    if (!waits.empty()) {
      state.counters["mean_ms"] = sum / double(waits.size());
      state.counters["median_ms"] = waits[waits.size() / 2];
      state.counters["p99_ms"] = waits[waits.size() * 99 / 100];
      state.counters["max_ms"] = waits.back();
    }
    DisconnectFromNetwork();
    g_pilotList.Clear(false);
  }
}
BENCHMARK(BM_ReportLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
