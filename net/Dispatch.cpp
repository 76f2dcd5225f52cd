#include "net/Dispatch.h"

#include <chrono>
#include <cstring>
#include <new>

#include "atc/ATCList.h"
#include "atc/TextMessages.h"
#include "net/Connection.h"
#include "net/ControlReplies.h"
#include "net/Socket.h"
#include "platform/ThreadCancel.h"
#include "plugin/History.h"
#include "plugin/PluginState.h"
#include "traffic/ModelMatching.h"
#include "traffic/PositionUpdates.h"
#include "weather/Metar.h"
#include "weather/Winds.h"

namespace {

void handleARAndRequestWeather(CPacket* packet) {
  int searching = handleAR(packet);
  RequestWeather(false, searching == 1 ? StationFinderCurrent() : nullptr);
}

struct Route {
  int32_t type;
  const char* prefix;
  void (*handler)(CPacket*);  // null: taken off the queue and dropped
};

// In the order of the tests; case matters.
const Route kRoutes[] = {
    {kPacketHash, "#TM", &handleTM},     {kPacketHash, "#DA", &handleDA},
    {kPacketHash, "#CD", nullptr},       {kPacketHash, "#WD", &handleWD},
    {kPacketHash, "#CV", &handleCV},     {kPacketHash, "#DL", nullptr},
    {kPacketHash, "#TD", nullptr},       {kPacketDollar, "$ER", &handleER},
    {kPacketDollar, "$PI", &handlePI},   {kPacketDollar, "$PO", &handlePO},
    {kPacketDollar, "$!!", &handleBangBang},
    {kPacketDollar, "$AR", &handleARAndRequestWeather},
    {kPacketDollar, "$CQ", &handleCQ},
};

}  // namespace

bool hasMessages() {
  platform::Lock lock(g_csIncoming);
  return g_pSocket && g_pSocket->Incoming().Count() > 0;
}

CPacket* getNextMessage() { return g_pSocket ? g_pSocket->Incoming().Pop() : nullptr; }

void DispatchPacket(CPacket* packet) {
  switch (packet->type) {
    case kPacketAt: handleAT(packet); return;
    case kPacketPercent: handlePERCENT(packet); return;
    case kPacketHash:
    case kPacketDollar:
      std::memcpy(packet->prefix, packet->text, 3);
      packet->prefix[3] = 0;
      for (const Route& route : kRoutes) {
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
  bool waiting;
  try {
    waiting = hasMessages();
  } catch (...) {
    if (platform::UnwindingForCancel()) throw;
    ShowMessage("hasMessages - Corvalink: Exception caught.");
    waiting = false;
  }
  if (!waiting) return false;

  CPacket* packet = nullptr;
  {
    platform::Lock lock(g_csIncoming);
    CPacket* popped = nullptr;
    try {
      popped = getNextMessage();
    } catch (...) {
      if (platform::UnwindingForCancel()) throw;
      ShowMessage("****> getNextMessage - Corvalink: Exception caught. Notify author.");
    }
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
