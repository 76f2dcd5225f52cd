// The service thread's wait: until a datagram arrives on the ENet socket,
// work is posted (Signal, any thread), or the time passes. An eventfd beside
// the socket in poll on POSIX; on Windows an event set by the socket's
// FD_READ (WSAEventSelect) and one set by Signal.
#pragma once

#include <enet/enet.h>

namespace dplay {

class ServiceWake {
 public:
  ServiceWake() = default;
  ~ServiceWake() { Close(); }
  ServiceWake(const ServiceWake&) = delete;
  ServiceWake& operator=(const ServiceWake&) = delete;

  void Open(ENetSocket socket);
  void Close();
  void Signal();
  // milliseconds < 0: without time-out. Takes a signal. Without socket, a
  // datagram does not end the wait (it is read in the pass after it).
  void Wait(int milliseconds, bool socket = true);

 private:
  ENetSocket socket_{};
#ifdef _WIN32
  void* socketEvent_ = nullptr;
  void* signal_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace dplay
