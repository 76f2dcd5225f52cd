#include "ServiceWake.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace dplay {

#ifdef _WIN32

void ServiceWake::Open(ENetSocket socket) {
  socket_ = socket;
  socketEvent_ = WSACreateEvent();
  signal_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // ENet's sockets are non-blocking already, as WSAEventSelect leaves them.
  WSAEventSelect(socket, socketEvent_, FD_READ);
}

void ServiceWake::Close() {
  if (socketEvent_) {
    WSAEventSelect(socket_, nullptr, 0);
    WSACloseEvent(socketEvent_);
  }
  if (signal_) CloseHandle(signal_);
  socketEvent_ = signal_ = nullptr;
}

void ServiceWake::Signal() {
  if (signal_) SetEvent(signal_);
}

void ServiceWake::Wait(int milliseconds, bool socket) {
  HANDLE events[2] = {signal_, socketEvent_};
  WaitForMultipleObjects(socket ? 2 : 1, events, FALSE,
                         milliseconds < 0 ? INFINITE : DWORD(milliseconds));
  // Every datagram waiting is read in the pass; a later one sets it again.
  WSAResetEvent(socketEvent_);
}

#else

void ServiceWake::Open(ENetSocket socket) {
  socket_ = socket;
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void ServiceWake::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ServiceWake::Signal() {
  uint64_t one = 1;
  if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) {
  }
}

void ServiceWake::Wait(int milliseconds, bool socket) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {static_cast<int>(socket_), POLLIN, 0}};
  poll(fds, socket ? 2 : 1, milliseconds);
  uint64_t n;
  if (fds[0].revents && read(fd_, &n, sizeof n) < 0) {
  }
}

#endif

}  // namespace dplay
