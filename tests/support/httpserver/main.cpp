// The HTTP fixture as a program, for the end-to-end scripts:
//   httpserver --ip ADDR [--port N] [--record FILE] [--answer TARGET BODY]...
//              [--default BODY] [--silent]
// TARGET is the path with its query, e.g. "/network/metar.asp?id=EDDF".
// Each request is recorded as one line "METHOD TARGET" followed by its
// header lines. Prints "listening on ADDR:PORT" once ready and runs until
// SIGTERM or SIGINT.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/HttpServer.h"
#include "tests/support/ServerProgram.h"

namespace {

int Usage(const std::string& why) {
  std::cerr << "httpserver: " << why << "\n"
            << "usage: httpserver --ip ADDR [--port N] [--record FILE]\n"
            << "                  [--answer TARGET BODY]... [--default BODY] [--silent]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ip, record, fallback;
  long port = 80;
  bool silent = false;
  std::vector<std::pair<std::string, std::string>> answers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto has = [&](int k) { return i + k < argc; };
    if (arg == "--ip" && has(1)) {
      ip = argv[++i];
    } else if (arg == "--port" && has(1)) {
      if (!corvatest::ReadPort(argv[++i], port)) return Usage("bad port " + std::string(argv[i]));
    } else if (arg == "--record" && has(1)) {
      record = argv[++i];
    } else if (arg == "--answer" && has(2)) {
      answers.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--default" && has(1)) {
      fallback = argv[++i];
    } else if (arg == "--silent") {
      silent = true;
    } else {
      return Usage("unexpected or incomplete argument " + arg);
    }
  }
  if (ip.empty()) return Usage("--ip is required");

  corvatest::StopSignals stop;

  corvatest::HttpServer server(ip, uint16_t(port));
  for (auto& [target, body] : answers) server.Answer(target, body);
  server.SetDefault(fallback);
  server.SetSilent(silent);
  if (!server.Start()) return 1;
  std::printf("listening on %s\n", server.Endpoint().c_str());
  std::fflush(stdout);

  // Writes the new requests to the record while waiting for the signal.
  size_t written = 0;
  std::atomic<bool> stopping{false};
  std::thread recorder([&] {
    while (!stopping) {
      server.WaitForRequests(written + 1, 100);
      auto requests = server.Requests();
      if (!record.empty() && requests.size() > written) {
        std::ofstream out(record, std::ios::app);
        for (; written < requests.size(); ++written) {
          const auto& r = requests[written];
          std::string head = r.head;
          for (size_t p; (p = head.find("\r\n")) != std::string::npos;) head.replace(p, 2, "\n");
          out << head << "\n";
        }
      }
    }
  });
  stop.Wait();
  stopping = true;
  recorder.join();  // it uses the server, which must outlive it
  server.Stop();
  return 0;
}
