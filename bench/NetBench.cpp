// The way of one received line: cut from the stream by ReadLine, queued,
// then taken off the queue and dispatched; and the own position report.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/BenchPlugin.h"
#include "net/Dispatch.h"
#include "net/Identity.h"
#include "net/PositionReport.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"

namespace {

// A connection to a listener of our own; the threads are not started, the
// benchmark plays the reader itself.
struct Link {
  int listener = -1, server = -1;
  Link() {
    BenchPlugin();
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    g_pSocket = new CCVSocket(ost::IPV4Host("127.0.0.1"), ntohs(addr.sin_port));
    if (g_pSocket->WaitConnection(3000) != 0) std::abort();
    server = accept(listener, nullptr, nullptr);
  }
};

Link& TheLink() {
  static Link link;
  return link;
}

void ReceiveAndDispatch(benchmark::State& state, const std::string& line) {
  Link& link = TheLink();
  std::string wire = line + "\r\n";
  char buffer[1024];
  for (auto _ : state) {
    if (write(link.server, wire.data(), wire.size()) != ssize_t(wire.size())) std::abort();
    std::memset(buffer, 0, sizeof buffer);
    g_pSocket->ReadLine(buffer, 1023);
    if (char* end = std::strstr(buffer, "\r\n")) *end = 0;
    CPacket* packet = CPacket::FromLine(buffer);
    {
      platform::Lock lock(g_csIncoming);
      g_pSocket->Incoming().Push(packet);
    }
    handleIncomingMessage();
    // Answers pile up in the outgoing queue; empty it now and then.
    if (g_pSocket->Outgoing().Count() > 1000) {
      platform::Lock lock(g_csOutgoing);
      while (CPacket* p = g_pSocket->Outgoing().Pop()) delete p;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LineToDispatcher_Ignored(benchmark::State& state) {
  ReceiveAndDispatch(state, "#DLSERVER:ABC123:0:0");
}
BENCHMARK(BM_LineToDispatcher_Ignored);

void BM_LineToDispatcher_PingAnswered(benchmark::State& state) {
  CopyField(g_identity.callsign, "ME");
  ReceiveAndDispatch(state, "$PIABC123:ME:123");
}
BENCHMARK(BM_LineToDispatcher_PingAnswered);

void BM_LineToDispatcher_PositionLine(benchmark::State& state) {
  ReceiveAndDispatch(state, "@N:ABC123:1200:1:48.50000:2.25000:3500:120:1024:0");
}
BENCHMARK(BM_LineToDispatcher_PositionLine);

void BM_HandlePositionUpdate(benchmark::State& state) {
  TheLink();
  CopyField(g_identity.callsign, "ABC123");
  for (auto _ : state) {
    handlePositionUpdate();
    if (g_pSocket->Outgoing().Count() > 1000) {
      platform::Lock lock(g_csOutgoing);
      while (CPacket* p = g_pSocket->Outgoing().Pop()) delete p;
    }
  }
}
BENCHMARK(BM_HandlePositionUpdate);

}  // namespace

BENCHMARK_MAIN();
