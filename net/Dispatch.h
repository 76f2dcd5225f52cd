// Incoming lines, to the handler of their prefix, on the host thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "net/Packet.h"

// The time one frame spends on incoming lines, at most (plus one line).
constexpr std::chrono::microseconds kDispatchBudget{2000};

// Hands the waiting incoming lines, oldest first, to their handlers until
// none waits or the frame's budget is spent.
void handleIncomingMessage();
bool hasMessages();
// The oldest incoming packet (the caller holds the incoming-line lock).
CPacket* getNextMessage();
// Hands one line to its handler by class and prefix.
void DispatchPacket(CPacket* packet);

// The handler of the received lines of one prefix.
using LineHandler = void (*)(CPacket*);

template <typename Handler>
struct HandlerView;
template <typename View>
struct HandlerView<void (*)(const View&)> {
  using type = View;
};

// The line handler of a handler that takes its line's typed view (wire/):
// the view lies over the received line itself.
template <auto Handle>
void HandView(CPacket* packet) {
  using View = typename HandlerView<decltype(Handle)>::type;
  Handle(View(PacketBody(*packet)));
}

// One kind of received line: its prefix ("@", "%", "#TM", "$ER", ...) and
// its handler; a null handler takes the line off the queue and drops it.
struct Route {
  const char* prefix;
  LineHandler handler;
};

// Takes the route table, tested in its order (case matters), in place of the
// one before. A prefix the protocol does not have, or one routed twice, is a
// fault of the table: the whole table is refused, no line is routed, and
// `error` names the prefix. Start-up, host thread.
bool SetRoutes(const Route* routes, size_t count, std::string* error);
