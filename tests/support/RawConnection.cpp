#include "tests/support/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace corvatest {

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    ADD_FAILURE() << "no connection to 127.0.0.1:" << port;
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::Send(const std::string& text) {
  return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

std::string RawConnection::Read(std::chrono::milliseconds within, bool* closed) {
  using Clock = std::chrono::steady_clock;
  std::string got;
  if (closed) *closed = false;
  const auto until = Clock::now() + within;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() < 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buffer, size_t(n));
  }
  return got;
}

}  // namespace corvatest
