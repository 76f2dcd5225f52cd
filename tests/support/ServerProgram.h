// What the scripted server programs share: the port argument and running
// until SIGTERM or SIGINT.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

namespace corvatest {

// Reads a port argument; false unless it is a whole number 0..65535.
inline bool ReadPort(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  return *end == '\0' && port >= 0 && port <= 65535;
}

// Blocks SIGTERM and SIGINT from construction on, in this thread and in the
// threads it starts later (the server's), so that Wait receives them.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void Wait() const {
    int received = 0;
    sigwait(&set_, &received);
  }

 private:
  sigset_t set_{};
};

}  // namespace corvatest
