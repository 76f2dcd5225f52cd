// A TCP connection to 127.0.0.1 that sends what no well-behaved client would.
#pragma once

#include <chrono>
#include <string>

namespace corvatest {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  // False once the other side has closed (or reset) the connection.
  bool Send(const std::string& text);
  // What arrives within the time; closed tells whether the other side ended
  // the connection in it (reading stops there).
  std::string Read(std::chrono::milliseconds within, bool* closed = nullptr);

 private:
  int fd_ = -1;
};

}  // namespace corvatest
