#include "fuzz/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/support/Sim.h"
#include "net/Socket.h"

namespace fuzz {

Listener::Listener() {
  // An address of this process's own (from its id), so that harnesses run
  // side by side; short enough that "ip:port" fits the connect window's
  // server field.
  unsigned n = unsigned(getpid()) % (250u * 250u);
  ip_ = "127.9." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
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
      if (poll(&p, 1, 50) == 1 && read(fd_, buffer, sizeof buffer) <= 0) return;
    }
  });
}

Sink::~Sink() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

namespace {
// Ends every stream: the "\r\n" closes a line the input left open.
std::string EndMark(unsigned serial) { return "#ZZfuzz-end-" + std::to_string(serial); }
}  // namespace

Feed::Feed() {
  std::string endpoint = listener_.Endpoint();
  std::string ip = endpoint.substr(0, endpoint.find(':'));
  socket_ = new CCVSocket(ost::IPV4Host(ip.c_str()),
                          ost::tpport_t(std::stoi(endpoint.substr(endpoint.find(':') + 1))));
  Require(socket_->WaitConnection(3000) == 0, "feed connect");
  server_ = listener_.Accept(3000);
  Require(server_ >= 0, "feed accept");
}

Feed::~Feed() {
  delete socket_;
  if (server_ >= 0) close(server_);
}

std::vector<std::string> Feed::Lines(const std::vector<std::string>& segments) {
  std::string mark = EndMark(++serial_);
  std::vector<std::string> all = segments;
  all.push_back("\r\n" + mark + "\r\n");
  int reader = socket_->Handle();
  std::thread writer([&] {
    for (const std::string& segment : all) {
      size_t done = 0;
      while (done < segment.size()) {
        ssize_t n = send(server_, segment.data() + done, segment.size() - done, MSG_NOSIGNAL);
        Require(n > 0, "feed send");
        done += size_t(n);
      }
      // The next segment only once this one is taken off the socket.
      for (int pending = 1; pending > 0;) {
        Require(ioctl(reader, FIONREAD, &pending) == 0, "FIONREAD");
        if (pending > 0) std::this_thread::yield();
      }
    }
  });
  std::vector<std::string> lines;
  char line[1024];
  for (;;) {
    std::memset(line, 0, sizeof line);
    if (socket_->ReadLine(line, 1023) <= 0) Fail("the feed lost its stream");
    // What the reader loop does with a line it read.
    if (char* end = std::strstr(line, "\r\n")) *end = 0;
    if (mark == line) break;
    lines.emplace_back(line);
  }
  writer.join();
  return lines;
}

}  // namespace fuzz
