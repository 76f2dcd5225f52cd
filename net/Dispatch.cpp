#include "net/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "net/Connection.h"
#include "net/Socket.h"
#include "platform/HostThread.h"
#include "plugin/Fence.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"

namespace {

// The prefixes of the lines a server sends: a route must name one of them.
// "@" and "%" lines are told by their first character alone.
const char* const kProtocolPrefixes[] = {
    "@",   "%",   "#TM", "#DA", "#CD", "#WD", "#CV", "#DL", "#TD",
    "$ER", "$PI", "$PO", "$!!", "$AR", "$CQ", "#DP", "#SB", "$CR",
};

struct InstalledRoute {
  int32_t type;
  char prefix[4];
  LineHandler handler;
};

// The routes in force, in the order they are tested.
constexpr size_t kMaxRoutes = sizeof kProtocolPrefixes / sizeof kProtocolPrefixes[0];
InstalledRoute s_routes[kMaxRoutes];
size_t s_routeCount = 0;

bool InProtocol(const char* prefix) {
  for (const char* known : kProtocolPrefixes)
    if (std::strcmp(known, prefix) == 0) return true;
  return false;
}

}  // namespace

bool SetRoutes(const Route* routes, size_t count, std::string* error) {
  platform::AssertHostThread();
  s_routeCount = 0;
  InstalledRoute taken[kMaxRoutes];
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* prefix = routes[i].prefix ? routes[i].prefix : "";
    std::string fault;
    if (!InProtocol(prefix)) {
      fault = "a route to \"" + std::string(prefix) + "\", a prefix the protocol does not have";
    } else {
      for (size_t j = 0; j < n && fault.empty(); ++j)
        if (std::strcmp(taken[j].prefix, prefix) == 0)
          fault = "two routes to \"" + std::string(prefix) + "\"";
    }
    if (!fault.empty()) {
      if (error) *error = fault;
      return false;
    }
    InstalledRoute& route = taken[n++];
    route.type = PacketClassOf(prefix[0]);
    std::memcpy(route.prefix, prefix, std::strlen(prefix) + 1);
    route.handler = routes[i].handler;
  }
  std::copy(taken, taken + n, s_routes);
  s_routeCount = n;
  return true;
}

bool hasMessages() {
  platform::Lock lock(g_csIncoming);
  return g_pSocket && g_pSocket->Incoming().Count() > 0;
}

CPacket* getNextMessage() { return g_pSocket ? g_pSocket->Incoming().Pop() : nullptr; }

void DispatchPacket(CPacket* packet) {
  platform::AssertHostThread();
  switch (packet->type) {
    case kPacketAt:
    case kPacketPercent:
      // One route each, found by the class alone.
      for (size_t i = 0; i < s_routeCount; ++i) {
        const InstalledRoute& route = s_routes[i];
        if (route.type != packet->type) continue;
        if (route.handler) route.handler(packet);
        return;
      }
      return;
    case kPacketHash:
    case kPacketDollar:
      std::memcpy(packet->prefix, packet->text, 3);
      packet->prefix[3] = 0;
      for (size_t i = 0; i < s_routeCount; ++i) {
        const InstalledRoute& route = s_routes[i];
        if (route.type != packet->type || std::memcmp(route.prefix, packet->prefix, 4) != 0)
          continue;
        if (route.handler) route.handler(packet);
        return;
      }
      return;
    default: return;
  }
}

namespace {

// Takes the oldest line off the queue and handles it; false when none waited.
bool HandleOneLine() {
  // One taking of the lock: an empty queue gives no packet.
  CPacket* packet = nullptr;
  {
    platform::Lock lock(g_csIncoming);
    Fenced("****> getNextMessage - Corvalink: Exception caught. Notify author.",
           [&] { packet = getNextMessage(); });
  }
  if (!packet) return false;
  // The queued packet itself is handled, its class taken from its line as
  // a received line's is: a copy of 1 KB per line would cost more than
  // many a handler.
  packet->type = PacketClassOf(packet->text[0]);
  std::unique_ptr<CPacket> owned(packet);
  DispatchPacket(packet);
  return true;
}

}  // namespace

void handleIncomingMessage() {
  platform::AssertHostThread();
  // Lines that arrived before the server closed the connection are still
  // handled: only the socket's own state counts here, not the loss.
  if (!g_pSocket || !g_pSocket->isConnected()) return;
  const bool read = g_pSocket->TakeWaitingInput();
  // The waiting lines in arrival order, as many as the frame's budget
  // allows; at least one, so that a slow handler cannot stop the flow.
  const auto start = std::chrono::steady_clock::now();
  const auto withinBudget = [&] {
    return std::chrono::steady_clock::now() - start < kDispatchBudget;
  };
  SenderWakeBatch batch;
  while (HandleOneLine() && g_pSocket && withinBudget()) {
  }
  // Reading acknowledged what was read; a server that holds its small
  // writes until then (Nagle's algorithm) has sent the held lines on at
  // once. They are read and handled in this frame, not one frame later.
  if (!read || !g_pSocket || !g_pSocket->isConnected() || !withinBudget() ||
      !g_pSocket->TakeWaitingInput())
    return;
  while (withinBudget() && HandleOneLine() && g_pSocket) {
  }
}
