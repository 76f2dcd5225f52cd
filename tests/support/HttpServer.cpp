/*
 * Serves scripted HTTP answers from one background thread, which polls the listening socket
 * together with a pipe that wakes it for Stop. Connections are handled one after another: the head
 * is read, recorded, looked up in the tables and answered. One mutex guards the tables, the record
 * of requests, the silent flag and the held connections, so a test can script answers or wait for
 * requests while the thread runs. Sockets are read and written outside that lock.
 */
#include "tests/support/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "tests/support/Listen.h"

namespace corvatest {

namespace {
// Checked before each read of up to 2048 bytes, so a head can end up longer than this by almost
// one read.
constexpr size_t kMaxHead = 16 * 1024;
// Covers the whole head and not each read, since Serve fixes the deadline once at its start.
constexpr int kReadTimeoutMs = 3000;

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test process.
void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}
}  // namespace

// Starting at the first line end skips the request line. The colon must stand exactly at the
// name's length, so "Host" does not match "Hostname: x". The first match wins, and a missing
// header looks the same as an empty one.
std::string HttpServer::Request::Header(const std::string& name) const {
  size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? end : end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon == name.size() &&
        strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      size_t v = line.find_first_not_of(' ', colon + 1);
      return v == std::string::npos ? "" : line.substr(v);
    }
    start = end;
  }
  return {};
}

HttpServer::HttpServer(const std::string& ip, uint16_t port) : ip_(ip), port_(port) {}

HttpServer::~HttpServer() { Stop(); }

// With port 0 this ends in ":0" until Start has run.
std::string HttpServer::Endpoint() const { return ip_ + ":" + std::to_string(port_); }

bool HttpServer::Start() {
  listen_fd_ = ListenTcp("HttpServer", ip_, port_, 16, 0, error_);
  if (listen_fd_ < 0) return false;
  auto fail = [&](const char* what) {
    error_ = std::string("HttpServer: ") + what + " " + Endpoint() + ": " + std::strerror(errno);
    std::fprintf(stderr, "%s\n", error_.c_str());
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  };
  if (pipe2(wake_, O_CLOEXEC) != 0) return fail("no pipe for");
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The thread is joined before the descriptors are closed, because it polls them. A second call
// finds no thread and only -1 descriptors, so the destructor can follow an explicit Stop.
void HttpServer::Stop() {
  if (thread_.joinable()) {
    char c = 0;
    if (write(wake_[1], &c, 1) < 0) {
    }
    thread_.join();
  }
  for (int fd : {listen_fd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
  listen_fd_ = wake_[0] = wake_[1] = -1;
  std::lock_guard lock(mutex_);
  for (int fd : held_) close(fd);
  held_.clear();
}

void HttpServer::Answer(const std::string& target, const std::string& body) {
  std::lock_guard lock(mutex_);
  answers_[target] = body;
}

void HttpServer::SetDefault(const std::string& body) {
  std::lock_guard lock(mutex_);
  default_ = body;
}

void HttpServer::Redirect(const std::string& target, int status, const std::string& location) {
  std::lock_guard lock(mutex_);
  redirects_[target] = {status, location};
}

void HttpServer::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

std::vector<HttpServer::Request> HttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool HttpServer::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= count; });
}

void HttpServer::Run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so a stop wins over a waiting connection.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Serve(fd);
  }
}

// One request a connection, answered and closed (HTTP/1.0 style).
void HttpServer::Serve(int fd) {
  std::string head;
  char buffer[2048];
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       end - std::chrono::steady_clock::now())
                       .count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, size_t(n));
  }
  size_t stop = head.find("\r\n\r\n");
  if (stop != std::string::npos) head.resize(stop);

  Request request;
  request.head = head;
  std::string line = head.substr(0, head.find("\r\n"));
  size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
  if (sp1 != std::string::npos) {
    request.method = line.substr(0, sp1);
    // For "GET /a HTTP/1.0" the spaces are at 3 and 6, so the target is 6 - 3 - 1 = 2 characters
    // from index 4: "/a".
    request.target = line.substr(sp1 + 1, sp2 == std::string::npos ? sp2 : sp2 - sp1 - 1);
  }
  std::string response;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is sent, so a client that has its answer is already found in
    // Requests().
    requests_.push_back(request);
    changed_.notify_all();
    if (silent_) {
      // The descriptor now belongs to held_, and Stop closes it.
      held_.push_back(fd);
      return;
    }
    auto it = answers_.find(request.target);
    auto moved = redirects_.find(request.target);
    const std::string& body = it != answers_.end() ? it->second : default_;
    std::string status = it != answers_.end() ? "HTTP/1.0 200 OK" : "HTTP/1.0 404 Not Found";
    // A redirect wins over an answer for the same target, but the body still comes from the answer
    // or the default.
    if (moved != redirects_.end())
      status = "HTTP/1.0 " + std::to_string(moved->second.first) +
               " Moved\r\nLocation: " + moved->second.second;
    // Put together under the lock, because body refers into tables that a test may change at any
    // moment.
    response = status +
               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
  }
  SendAll(fd, response);
  shutdown(fd, SHUT_WR);
  close(fd);
}

}  // namespace corvatest
