// The line server as a program, for the end-to-end scripts:
//   lineserver --ip ADDR [--port N] [--relay] [--record FILE]
//              [--send-after-connect LINE]... [--reply PREFIX LINE]...
//              [--burst-after-login N LINE] [--stop-reading] [--accept-nothing]
// Prints "listening on ADDR:PORT" once ready and runs until SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LineServer.h"
#include "tests/support/Listen.h"
#include "tests/support/ServerProgram.h"

namespace {

const char* kUsage =
    "usage: lineserver --ip ADDR [--port N] [--relay] [--record FILE]\n"
    "                  [--send-after-connect LINE]... [--reply PREFIX LINE]...\n"
    "                  [--burst-after-login N LINE] [--stop-reading] [--accept-nothing]\n"
    "  --ip                  the loopback address to listen on, e.g. 127.0.0.1\n"
    "  --port                the port (default 6809)\n"
    "  --relay               pass each client's lines on to the other clients\n"
    "  --record              write every line received to FILE\n"
    "  --send-after-connect  send LINE to each client once it is connected\n"
    "  --reply               answer each line starting with PREFIX with LINE\n"
    "  --burst-after-login   answer the login (#AP) with N copies of LINE in one go,\n"
    "                        each %d in LINE replaced by the copy's number 1..N\n"
    "  --stop-reading        read nothing more of a client after its login, with a\n"
    "                        small receive buffer: a server that stopped reading\n"
    "  --accept-nothing      answer no connect at all, as a server that drops SYNs\n";

int Usage(const std::string& why) {
  std::cerr << "lineserver: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ip;
  long port = 6809;
  bool relay = false;
  std::string record;
  std::vector<std::string> greeting;
  std::vector<std::pair<std::string, std::string>> replies;
  long burstCount = 0;
  std::string burstLine;
  bool stopReading = false;
  bool acceptNothing = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--ip" && value(1)) {
      ip = argv[++i];
    } else if (arg == "--port" && value(1)) {
      if (!corvatest::ReadPort(argv[++i], port)) return Usage("bad port " + std::string(argv[i]));
    } else if (arg == "--relay") {
      relay = true;
    } else if (arg == "--record" && value(1)) {
      record = argv[++i];
    } else if (arg == "--send-after-connect" && value(1)) {
      greeting.push_back(argv[++i]);
    } else if (arg == "--reply" && value(1) && value(2)) {
      replies.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--burst-after-login" && value(1) && value(2)) {
      char* end = nullptr;
      burstCount = std::strtol(argv[i + 1], &end, 10);
      if (*end != '\0' || burstCount < 1 || burstCount > 1000000)
        return Usage("bad burst count " + std::string(argv[i + 1]));
      burstLine = argv[i + 2];
      i += 2;
    } else if (arg == "--stop-reading") {
      stopReading = true;
    } else if (arg == "--accept-nothing") {
      acceptNothing = true;
    } else {
      return Usage("unexpected or incomplete argument " + arg);
    }
  }
  if (ip.empty()) return Usage("--ip is required");

  corvatest::StopSignals stop;
  signal(SIGPIPE, SIG_IGN);

  if (acceptNothing) {
    uint16_t silentPort = uint16_t(port);
    std::string error;
    std::vector<int> fds = corvatest::ListenAcceptingNothing(ip, silentPort, error);
    if (fds.empty()) return 1;
    std::printf("listening on %s:%u\n", ip.c_str(), unsigned(silentPort));
    std::fflush(stdout);
    stop.Wait();
    for (int fd : fds) close(fd);
    return 0;
  }

  std::ofstream out;
  if (!record.empty()) {
    out.open(record, std::ios::out | std::ios::trunc);
    if (!out) {
      std::cerr << "lineserver: cannot write " << record << "\n";
      return 1;
    }
  }

  corvatest::LineServer server(ip, static_cast<uint16_t>(port));
  server.SetRelay(relay);
  if (stopReading) server.SetReceiveBuffer(2048);
  // All copies as one piece, so that they leave in as few segments as the
  // connection allows.
  std::string burst;
  for (long n = 1; n <= burstCount; ++n) {
    std::string copy = burstLine;
    for (size_t at; (at = copy.find("%d")) != std::string::npos;)
      copy.replace(at, 2, std::to_string(n));
    burst += (n > 1 ? "\r\n" : "") + copy;
  }
  if (!greeting.empty()) server.OnConnect([&](int) { return greeting; });
  std::mutex out_mutex;
  server.OnLine([&](int client, const std::string& line) {
    if (out.is_open()) {
      std::lock_guard<std::mutex> lock(out_mutex);
      out << line << '\n' << std::flush;
    }
    std::vector<std::string> send;
    for (const auto& [prefix, reply] : replies)
      if (line.compare(0, prefix.size(), prefix) == 0) send.push_back(reply);
    if (line.compare(0, 3, "#AP") == 0) {
      if (!burst.empty()) send.push_back(burst);
      if (stopReading) server.StopReading(client);
    }
    return send;
  });
  if (!server.Start()) return 1;

  std::printf("listening on %s\n", server.Endpoint().c_str());
  std::fflush(stdout);

  stop.Wait();
  server.Stop();
  return 0;
}
