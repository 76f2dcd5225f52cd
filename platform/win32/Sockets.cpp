#include "platform/Sockets.h"

#include <mutex>

namespace platform {

void StartSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Winsock has no per-call "don't wait": the stream is non-blocking for good,
// and a receive that is to wait waits for the socket to become readable.
void PrepareStream(SocketHandle s) {
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
}

long SendSome(SocketHandle s, const char* data, size_t size) {
  int n = ::send(s, data, int(size), 0);
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

long ReceiveSome(SocketHandle s, char* data, size_t size, bool wait) {
  for (;;) {
    int n = ::recv(s, data, int(size), 0);
    if (n >= 0) return n;
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINTR) return -1;
    if (!wait) return kNothingWaiting;
    // A shutdown from another thread does not end a select that waits on
    // the socket here, so the wait is cut into slices: the caller looks for
    // its stop between them.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval slice{0, 200 * 1000};
    int ready = ::select(0, &readable, nullptr, nullptr, &slice);
    if (ready < 0) return -1;
    if (ready == 0) return kNothingWaiting;
  }
}

int WaitWritable(SocketHandle s, int milliseconds) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  FD_ZERO(&failed);
  FD_SET(s, &failed);  // a connect that failed is told here, not as writable
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return ::select(0, nullptr, &writable, &failed, milliseconds < 0 ? nullptr : &wait);
}

void ShutdownBoth(SocketHandle s) { ::shutdown(s, SD_BOTH); }

void ShutdownWrite(SocketHandle s) { ::shutdown(s, SD_SEND); }

void ReuseAddress(SocketHandle s) {
  BOOL yes = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace platform
