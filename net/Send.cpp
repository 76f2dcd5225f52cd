/*
 * Both queue calls take ownership whatever they return: the packet goes to the socket or is
 * deleted, so the caller must not touch it afterwards.
 */
#include "net/Send.h"

#include <new>

#include "net/Connection.h"
#include "net/Packet.h"
#include "net/Socket.h"
#include "plugin/History.h"

std::unique_ptr<CPacket> NewPacket(const char* prefix) {
  std::unique_ptr<CPacket> packet{new (std::nothrow) CPacket(prefix)};
  if (!packet) ShowFatalMemoryError();
  return packet;
}

bool QueueIfConnection(CPacket* packet) {
  if (!packet) return false;
  if (!g_pSocket) {
    delete packet;
    return false;
  }
  g_pSocket->SendPacket(packet);
  // True even if SendPacket found the outgoing queue full and dropped the packet.
  return true;
}

bool QueueIfConnected(CPacket* packet) {
  if (!packet) return false;
  if (!IsConnected()) {
    delete packet;
    return false;
  }
  g_pSocket->SendPacket(packet);
  return true;
}
