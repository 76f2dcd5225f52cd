// The line server as a program, for the end-to-end scripts:
//   lineserver [--ip ADDR] [--port N] [--relay] [--record FILE]
//              [--send-after-connect LINE]... [--reply PREFIX LINE]...
//              [--burst-after-login N LINE] [--stop-reading] [--accept-nothing]
//              [-v | --quiet]
// Prints "listening on ADDR:PORT" once ready, then each login and disconnect
// (with -v every line received), and runs until SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LineServer.h"
#include "tests/support/Listen.h"
#include "tests/support/ServerProgram.h"

namespace {

const char* kUsage =
    "usage: lineserver [--ip ADDR] [--port N] [--relay] [--record FILE]\n"
    "                  [--send-after-connect LINE]... [--reply PREFIX LINE]...\n"
    "                  [--burst-after-login N LINE] [--stop-reading] [--accept-nothing]\n"
    "                  [-v | --quiet]\n"
    "  --ip                  the loopback address to listen on (default 127.0.0.1,\n"
    "                        the connect window's first server)\n"
    "  --port                the port (default 6809)\n"
    "  --relay               pass each client's lines on to the other clients\n"
    "  --record              write every line received to FILE\n"
    "  --send-after-connect  send LINE to each client once it is connected\n"
    "  --reply               answer each line starting with PREFIX with LINE\n"
    "  --burst-after-login   answer the login (#AP) with N copies of LINE in one go,\n"
    "                        each %d in LINE replaced by the copy's number 1..N\n"
    "  --stop-reading        read nothing more of a client after its login, with a\n"
    "                        small receive buffer: a server that stopped reading\n"
    "  --accept-nothing      answer no connect at all, as a server that drops SYNs\n"
    "  -v, --verbose         print every line received (the password of a login hidden)\n"
    "  --quiet               print nothing but \"listening on\" (no logins, no disconnects)\n";

// What the console shows of a line: a login's password (its fourth field)
// stays out of sight, and no control character of a client reaches the
// terminal.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::string Shown(const std::string& raw) {
  std::string line = Printable(raw);
  if (line.compare(0, 3, "#AP") != 0) return line;
  size_t at = 0;
  for (int field = 1; field < 4 && at != std::string::npos; ++field) {
    at = line.find(':', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return line;
  size_t end = line.find(':', at);
  if (end == at) return line;  // no password
  return line.substr(0, at) + "***" + (end == std::string::npos ? "" : line.substr(end));
}

// The callsign of a login line: up to its first ':'.
std::string LoginCallsign(const std::string& line) {
  return line.substr(3,
                     line.find(':') == std::string::npos ? std::string::npos : line.find(':') - 3);
}

int Usage(const std::string& why) {
  std::cerr << "lineserver: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ip = "127.0.0.1";
  long port = 6809;
  bool relay = false;
  std::string record;
  std::vector<std::string> greeting;
  std::vector<std::pair<std::string, std::string>> replies;
  long burstCount = 0;
  std::string burstLine;
  bool stopReading = false;
  bool acceptNothing = false;
  bool verbose = false, quiet = false;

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
    } else if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      return Usage("unexpected or incomplete argument " + arg);
    }
  }
  if (ip.empty()) return Usage("--ip needs an address");
  if (verbose && quiet) return Usage("-v and --quiet exclude each other");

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
  // What happens, one line each, for whoever watches the terminal.
  std::mutex say_mutex;
  std::map<int, std::string> callsigns;
  auto say = [&](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  };
  server.OnConnect([&](int client) {
    if (verbose) {
      std::lock_guard<std::mutex> lock(say_mutex);
      say("client " + std::to_string(client) + " connected");
    }
    return greeting;
  });
  server.OnDisconnect([&](int client) {
    if (quiet) return;
    std::lock_guard<std::mutex> lock(say_mutex);
    auto known = callsigns.find(client);
    say("disconnected " + (known == callsigns.end() ? std::string() : known->second + " ") +
        "(client " + std::to_string(client) + ")");
  });
  std::mutex out_mutex;
  server.OnLine([&](int client, const std::string& line) {
    if (out.is_open()) {
      std::lock_guard<std::mutex> lock(out_mutex);
      out << line << '\n' << std::flush;
    }
    if (!quiet && (verbose || line.compare(0, 3, "#AP") == 0)) {
      std::lock_guard<std::mutex> lock(say_mutex);
      if (line.compare(0, 3, "#AP") == 0) {
        callsigns[client] = Printable(LoginCallsign(line));
        say("login " + callsigns[client] + " (client " + std::to_string(client) +
            "): " + Shown(line));
      } else {
        say("client " + std::to_string(client) + ": " + Shown(line));
      }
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
