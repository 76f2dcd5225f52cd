#include "platform/LoopbackSocket.h"

#ifdef _WIN32
#include <ws2tcpip.h>

#include <mutex>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {
namespace sock {

namespace {

#ifdef _WIN32
bool Ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}
bool NonBlocking(Socket s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
constexpr int kNoSignal = 0;
#else
bool Ready() { return true; }
bool NonBlocking(Socket s) {
  int flags = fcntl(s, F_GETFL);
  return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
constexpr int kNoSignal = MSG_NOSIGNAL;  // a page that went away is no signal
#endif

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

Socket NewSocket(int type) {
  if (!Ready()) return kNone;
#ifdef _WIN32
  Socket s = WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
  Socket s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
#endif
  if (s == kNone) return kNone;
  if (!NonBlocking(s)) {
    Close(s);
    return kNone;
  }
  return s;
}

}  // namespace

Socket ListenLoopback(int port, int backlog, std::string* why) {
  Socket s = NewSocket(SOCK_STREAM);
  if (s == kNone) {
    if (why) *why = "no socket can be made";
    return kNone;
  }
#ifdef _WIN32
  // Without it Windows lets another program bind the same port over ours.
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
#else
  // Only the address reuse after a stop; never SO_REUSEPORT: a second
  // flyhost would share the port instead of hearing that it is taken.
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
  sockaddr_in a = Loopback(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, backlog) != 0) {
    if (why) *why = "port " + std::to_string(port) + " is in use or cannot be bound";
    Close(s);
    return kNone;
  }
  return s;
}

Socket WakeSocket() {
  Socket s = NewSocket(SOCK_DGRAM);
  if (s == kNone) return kNone;
  sockaddr_in a = Loopback(0);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&a), n) != 0) {
    Close(s);
    return kNone;
  }
  return s;
}

Socket Accept(Socket listener) {
#ifdef _WIN32
  Socket s = accept(listener, nullptr, nullptr);
  if (s != kNone && !NonBlocking(s)) {
    Close(s);
    return kNone;
  }
#else
  Socket s = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#endif
  return s;
}

long Receive(Socket s, char* data, size_t size) { return long(recv(s, data, int(size), 0)); }

long Send(Socket s, const char* data, size_t size) {
  return long(send(s, data, int(size), kNoSignal));
}

void ShutdownSending(Socket s) {
#ifdef _WIN32
  shutdown(s, SD_SEND);
#else
  shutdown(s, SHUT_WR);
#endif
}

void Close(Socket s) {
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
}

int Poll(PollEntry* entries, size_t count, int timeoutMs) {
#ifdef _WIN32
  return WSAPoll(entries, ULONG(count), timeoutMs);
#else
  return poll(entries, nfds_t(count), timeoutMs);
#endif
}

bool WouldWait() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEWOULDBLOCK;
#else
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
#endif
}

bool OutOfDescriptors() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEMFILE || WSAGetLastError() == WSAENOBUFS;
#else
  return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
#endif
}

}  // namespace sock
}  // namespace platform
