// Queueing lines for the server.
#pragma once

#include <memory>

#include "net/Packet.h"

// A packet to fill and queue; null (after the fatal memory alert) when
// memory is short.
std::unique_ptr<CPacket> NewPacket(const char* prefix);
// The prefix of one of wire/'s lines: its kind's, or the message's own
// where the connection chooses it.
template <typename Message>
auto PrefixOf(const Message&) -> decltype(Message::kPrefix) {
  return Message::kPrefix;
}
template <typename Message>
auto PrefixOf(const Message& message) -> decltype(message.prefix) {
  return message.prefix;
}

// A packet holding one of wire/'s lines, built by its Write; null as above.
template <typename Message>
std::unique_ptr<CPacket> NewPacket(const Message& message) {
  std::unique_ptr<CPacket> packet = NewPacket(PrefixOf(message));
  if (packet) Write(message, *packet);
  return packet;
}

// Queues the packet when a connection object exists; otherwise destroys it.
// True when queued.
bool QueueIfConnection(CPacket* packet);
// Queues the packet only when the connection exists and is connected.
bool QueueIfConnected(CPacket* packet);
