/*
 * Gives a harness the server end of a loopback connection. ServerSession sends the plug-in through
 * its connect window to the Listener, accepts the resulting socket and hands it to a Sink. The
 * Sink owns that socket from then on and drains it on its own thread, so that unread data does not
 * pile up.
 */
#include "fuzz/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/support/Sim.h"
#include "net/Connection.h"

namespace fuzz {

std::string Listener::OwnAddress() {
  // From the process id, so that harnesses run side by side.
  unsigned n = unsigned(getpid()) % (250u * 250u);
  // Both last octets stay within 1 to 250: process id 70000 gives n = 7500, hence 127.9.31.1.
  return "127.9." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

Listener::Listener() {
  ip_ = OwnAddress();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Require(fd_ >= 0, "socket");
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  inet_pton(AF_INET, ip_.c_str(), &addr.sin_addr);
  Require(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0,
          "bind " + ip_ + ": " + std::strerror(errno));
  Require(listen(fd_, 16) == 0, "listen");
  // Binding to port 0 let the kernel choose; Endpoint needs the real number.
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

std::string Listener::Endpoint() const { return ip_ + ":" + std::to_string(port_); }

int Listener::Accept(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) != 1) return -1;
  int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

Sink::Sink(int fd) : fd_(fd) {
  thread_ = std::thread([this] {
    char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets an idle thread notice stop_.
      if (poll(&p, 1, 50) == 1 && read(fd_, buffer, sizeof buffer) <= 0) return;
    }
  });
}

Sink::~Sink() {
  stop_ = true;
  // Join before close, or the thread could poll a descriptor number already reused.
  thread_.join();
  close(fd_);
}

void ServerSession::Connect() {
  Sim& sim = Sim::Get();
  if (ConnectionExists()) sim.Run("choose cvMN cnmn disc");
  sink_.reset();
  Require(sim.Connect(server_.Endpoint(), "FUZZ"), "connect");
  // The listen backlog completes the handshake, so the plug-in can be connected before this
  // accept.
  int fd = server_.Accept(3000);
  Require(fd >= 0, "accept the plug-in");
  sink_ = std::make_unique<Sink>(fd);
}

}  // namespace fuzz
