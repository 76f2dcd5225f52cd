#include "tests/support/Listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvatest {

int ListenTcp(const std::string& server, const std::string& ip, uint16_t& port, int backlog,
              int receiveBuffer, std::string& error) {
  int fd = -1;
  // Reads errno for the message before close can overwrite it, closes fd only once it exists, and
  // yields the -1 that is returned.
  auto fail = [&](const char* what) {
    error =
        server + ": " + what + " " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
    std::fprintf(stderr, "%s\n", error.c_str());
    if (fd >= 0) close(fd);
    return -1;
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
    // inet_pton leaves errno alone for malformed text, so a value is set for the message.
    errno = EINVAL;
    return fail("not an IPv4 address");
  }
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("cannot create a socket for");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("cannot bind");
  if (listen(fd, backlog) != 0) return fail("cannot listen on");
  socklen_t len = sizeof addr;
  // After a bind to port 0 this is where the caller learns the system's choice.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
  return fd;
}

std::vector<int> ListenAcceptingNothing(const std::string& ip, uint16_t& port, std::string& error) {
  std::vector<int> fds;
  int listener = ListenTcp("silent listener", ip, port, 0, 0, error);
  if (listener < 0) return fds;
  fds.push_back(listener);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  // Own connections until one is no longer answered: the queue is full.
  for (int i = 0; i < 16; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd ready{fd, POLLOUT, 0};
    // A connect the queue still takes turns writable within 300 ms, and its socket is kept to hold
    // the place; one that times out shows the queue is full.
    if (poll(&ready, 1, 300) <= 0) {
      close(fd);
      return fds;
    }
    fds.push_back(fd);
  }
  error = "silent listener: its queue never filled";
  for (int fd : fds) close(fd);
  return {};
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), n) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  if (fd >= 0) close(fd);
  return ok ? ntohs(a.sin_port) : 0;
}

}  // namespace corvatest
