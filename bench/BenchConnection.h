// A connection of the plug-in to a listener of the benchmark's own on
// loopback. The socket threads are not started: a benchmark plays the reader
// itself, and answers pile up in the outgoing queue until drained.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

#include "bench/BenchPlugin.h"
#include "bench/LoopbackListener.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"

// The server's end of the connection (made once per process).
inline int BenchConnection() {
  static int server = [] {
    BenchPlugin();
    uint16_t port = 0;
    int listener = LoopbackListener(&port);
    g_pSocket = new CCVSocket(ost::IPV4Host("127.0.0.1"), port);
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
