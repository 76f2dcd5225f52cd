// The machine's floor for MERU at many peers: PLAYERS processes, each on a
// loopback address of its own, exchange a round of datagrams every INTERVAL
// seconds (each sends DATAGRAMS datagrams of SIZE bytes a round to every
// other), once over plain UDP sockets and once over plain ENet (unguaranteed
// packets on links between every two of them), with nothing else: no
// simulator, no plug-in, no threads. The CPU of all of them over a window,
// read from /proc/PID/task/*/schedstat, divided by the players, the rounds and
// the other players, is what a datagram exchange costs here at the least;
// bench/meru_real_peers.sh --floor measures it between its own windows.
//
// usage: MeruFloor --mode sockets|enet [--players 50] [--interval 0.15]
//                  [--size 60] [--datagrams 1] [--window 10] [--net 127.0.71]
// Loopback addresses beyond 127.0.0.1 and fixed ports: run it in a network
// namespace of its own. Every process it starts is ended by its PID.
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  int players = 50;
  double interval = 0.15;
  int size = 60;
  int datagrams = 1;
  double window = 10;
  std::string net = "127.0.71";
};

constexpr uint16_t kSocketPort = 27500;
constexpr uint16_t kEnetPort = 27600;

std::string Address(const Options& o, int i) { return o.net + "." + std::to_string(i + 1); }

// Tells the parent it is ready (one byte), then exchanges rounds until killed.
[[noreturn]] void RunSockets(const Options& o, int self, int ready) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  std::vector<sockaddr_in> to(size_t(o.players));
  for (int i = 0; i < o.players; ++i) {
    to[size_t(i)].sin_family = AF_INET;
    to[size_t(i)].sin_port = htons(kSocketPort);
    inet_pton(AF_INET, Address(o, i).c_str(), &to[size_t(i)].sin_addr);
  }
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&to[size_t(self)]), sizeof to[0]) != 0)
    _exit(3);
  char one = 1;
  if (write(ready, &one, 1) != 1) _exit(3);
  std::vector<char> data(size_t(o.size), 'x'), in(65536);
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.interval));
  for (auto next = Clock::now();; next += period) {
    for (int i = 0; i < o.players; ++i)
      for (int k = 0; k < o.datagrams && i != self; ++k)
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to[size_t(i)]),
               sizeof to[0]);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next + period - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) > 0)
        while (recv(fd, in.data(), in.size(), MSG_DONTWAIT) > 0) {
        }
    }
  }
}

[[noreturn]] void RunEnet(const Options& o, int self, int ready) {
  if (enet_initialize() != 0) _exit(3);
  ENetAddress own{};
  enet_address_set_host_ip(&own, Address(o, self).c_str());
  own.port = kEnetPort;
  ENetHost* host = enet_host_create(&own, size_t(o.players), 2, 0, 0);
  if (!host) _exit(3);
  // One link between every two: the later one connects to the earlier.
  for (int i = 0; i < self; ++i) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, Address(o, i).c_str());
    a.port = kEnetPort;
    enet_host_connect(host, &a, 2, 0);
  }
  std::vector<ENetPeer*> linked;
  std::vector<char> data(size_t(o.size), 'x');
  bool told = false;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.interval));
  for (auto next = Clock::now();; next += period) {
    for (ENetPeer* peer : linked)
      for (int k = 0; k < o.datagrams; ++k)
        enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), 0));
    enet_host_flush(host);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next + period - Clock::now());
      if (left.count() <= 0) break;
      ENetEvent e;
      if (enet_host_service(host, &e, enet_uint32(left.count())) <= 0) continue;
      do {
        if (e.type == ENET_EVENT_TYPE_CONNECT) linked.push_back(e.peer);
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      } while (enet_host_check_events(host, &e) > 0);
    }
    if (!told && int(linked.size()) == o.players - 1) {
      char one = 1;
      if (write(ready, &one, 1) != 1) _exit(3);
      told = true;
    }
  }
}

// Nanoseconds on the CPU of every thread of the processes so far.
long long CpuNs(const std::vector<pid_t>& pids) {
  long long total = 0;
  for (pid_t pid : pids) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    if (f >> ns) total += ns;  // one thread each
  }
  return total;
}

int Usage() {
  std::fputs(
      "usage: MeruFloor --mode sockets|enet [--players 50] [--interval 0.15] [--size 60]\n"
      "                 [--datagrams 1] [--window 10] [--net 127.0.71]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--mode")
      o.mode = value;
    else if (arg == "--players")
      o.players = std::atoi(value.c_str());
    else if (arg == "--interval")
      o.interval = std::atof(value.c_str());
    else if (arg == "--size")
      o.size = std::atoi(value.c_str());
    else if (arg == "--datagrams")
      o.datagrams = std::atoi(value.c_str());
    else if (arg == "--window")
      o.window = std::atof(value.c_str());
    else if (arg == "--net")
      o.net = value;
    else
      return Usage();
  }
  if ((o.mode != "sockets" && o.mode != "enet") || o.players < 2 || o.players > 250 ||
      o.interval <= 0 || o.size < 1 || o.size > 1400 || o.datagrams < 1 || o.window <= 0)
    return Usage();

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 2;
  std::vector<pid_t> pids;
  for (int i = 0; i < o.players; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      if (o.mode == "sockets") RunSockets(o, i, pipeFds[1]);
      RunEnet(o, i, pipeFds[1]);
    }
    if (pid < 0) break;
    pids.push_back(pid);
  }
  close(pipeFds[1]);
  int ready = 0;
  char byte;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (ready < o.players && poll(&p, 1, 60000) > 0 && read(pipeFds[0], &byte, 1) == 1) ++ready;
  int code = 0;
  if (ready < o.players) {
    std::fprintf(stderr, "MeruFloor: %d of %d players ready\n", ready, o.players);
    code = 1;
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long long c0 = CpuNs(pids);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.window));
    const long long c1 = CpuNs(pids);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rounds = wall / o.interval;
    const double perProcess = double(c1 - c0) / 1e3 / o.players / rounds;
    std::printf(
        "floor %s: %.1f us per process per round, %.2f us per peer per round "
        "(%d players, %.1f rounds, %d x %d bytes to each peer a round)\n",
        o.mode.c_str(), perProcess, perProcess / (o.players - 1), o.players, rounds, o.datagrams,
        o.size);
  }
  for (pid_t pid : pids) kill(pid, SIGTERM);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return code;
}
