#include "net/Dispatch.h"

#include <chrono>
#include <cstring>
#include <new>

#include "net/Connection.h"
#include "net/Socket.h"
#include "platform/HostThread.h"
#include "plugin/Fence.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"

namespace {

struct Route {
  int32_t type;
  const char* prefix;
  LineHandler handler;  // null: taken off the queue and dropped
};

// In the order of the tests; case matters. The handlers are put in by the
// wiring at start-up; "#CD", "#DL" and "#TD" have none.
Route g_routes[] = {
    {kPacketAt, "@", nullptr},       {kPacketPercent, "%", nullptr},
    {kPacketHash, "#TM", nullptr},   {kPacketHash, "#DA", nullptr},
    {kPacketHash, "#CD", nullptr},   {kPacketHash, "#WD", nullptr},
    {kPacketHash, "#CV", nullptr},   {kPacketHash, "#DL", nullptr},
    {kPacketHash, "#TD", nullptr},   {kPacketDollar, "$ER", nullptr},
    {kPacketDollar, "$PI", nullptr}, {kPacketDollar, "$PO", nullptr},
    {kPacketDollar, "$!!", nullptr}, {kPacketDollar, "$AR", nullptr},
    {kPacketDollar, "$CQ", nullptr}, {kPacketHash, "#DP", nullptr},
    {kPacketHash, "#SB", nullptr},   {kPacketDollar, "$CR", nullptr},
};

}  // namespace

bool SetLineHandler(const char* prefix, LineHandler handler) {
  platform::AssertHostThread();
  for (Route& route : g_routes) {
    if (std::strcmp(route.prefix, prefix) != 0) continue;
    route.handler = handler;
    return true;
  }
  return false;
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
      for (const Route& route : g_routes) {
        if (route.type != packet->type) continue;
        if (route.handler) route.handler(packet);
        return;
      }
      return;
    case kPacketHash:
    case kPacketDollar:
      std::memcpy(packet->prefix, packet->text, 3);
      packet->prefix[3] = 0;
      for (const Route& route : g_routes) {
        if (route.type != packet->type || std::strcmp(route.prefix, packet->prefix) != 0) continue;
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
  bool waiting = false;
  Fenced("hasMessages - Corvalink: Exception caught.", [&] { waiting = hasMessages(); });
  if (!waiting) return false;

  CPacket* packet = nullptr;
  {
    platform::Lock lock(g_csIncoming);
    CPacket* popped = nullptr;
    Fenced("****> getNextMessage - Corvalink: Exception caught. Notify author.",
           [&] { popped = getNextMessage(); });
    if (!popped) return false;
    try {
      packet = CPacket::FromLine(popped->text);
    } catch (std::bad_alloc&) {
      packet = nullptr;
    }
    delete popped;
  }
  if (!packet) {
    ShowFatalMemoryError();
    return false;
  }
  DispatchPacket(packet);
  delete packet;
  return true;
}

}  // namespace

void handleIncomingMessage() {
  platform::AssertHostThread();
  // Lines that arrived before the server closed the connection are still
  // handled: only the socket's own state counts here, not the loss.
  if (!g_pSocket || !g_pSocket->isConnected()) return;
  // The waiting lines in arrival order, as many as the frame's budget
  // allows; at least one, so that a slow handler cannot stop the flow.
  const auto start = std::chrono::steady_clock::now();
  while (HandleOneLine() && g_pSocket &&
         std::chrono::steady_clock::now() - start < kDispatchBudget) {
  }
}
