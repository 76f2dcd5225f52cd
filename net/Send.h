// Queueing lines for the server.
#pragma once

#include <memory>

class CPacket;

// A packet to fill and queue; null (after the fatal memory alert) when
// memory is short.
std::unique_ptr<CPacket> NewPacket(const char* prefix);

// Queues the packet when a connection object exists; otherwise destroys it.
// True when queued.
bool QueueIfConnection(CPacket* packet);
// Queues the packet only when the connection exists and is connected.
bool QueueIfConnected(CPacket* packet);
