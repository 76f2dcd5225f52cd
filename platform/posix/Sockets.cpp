#include "platform/Sockets.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void StartSockets() {}

void PrepareStream(SocketHandle) {}

long SendSome(SocketHandle s, const char* data, size_t size) {
  for (;;) {
    ssize_t n = ::send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

long ReceiveSome(SocketHandle s, char* data, size_t size, bool wait) {
  ssize_t n = ::recv(s, data, size, wait ? 0 : MSG_DONTWAIT);
  if (n >= 0) return long(n);
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kNothingWaiting : -1;
}

int WaitWritable(SocketHandle s, int milliseconds) {
  pollfd room{s, POLLOUT, 0};
  int ready = ::poll(&room, 1, milliseconds);
  return ready < 0 && errno == EINTR ? 1 : ready;
}

void ShutdownBoth(SocketHandle s) { ::shutdown(s, SHUT_RDWR); }

void ShutdownWrite(SocketHandle s) { ::shutdown(s, SHUT_WR); }

void ReuseAddress(SocketHandle s) {
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace platform
