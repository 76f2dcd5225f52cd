// A connection of the plug-in to a listener of the benchmark's own on
// loopback. The socket threads are not started: a benchmark plays the reader
// itself, and answers pile up in the outgoing queue until drained.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "bench/BenchPlugin.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"

// The server's end of the connection (made once per process).
inline int BenchConnection() {
  static int server = [] {
    BenchPlugin();
    int listener = socket(AF_INET, SOCK_STREAM, 0);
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
    return accept(listener, nullptr, nullptr);
  }();
  return server;
}

inline void DrainOutgoing() {
  if (g_pSocket->Outgoing().Count() < 1000) return;
  platform::Lock lock(g_csOutgoing);
  while (CPacket* p = g_pSocket->Outgoing().Pop()) delete p;
}
