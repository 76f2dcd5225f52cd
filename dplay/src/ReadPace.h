// Whether the service thread's next wait paces the socket. Among many peers
// datagrams come every few ms, each a wake of its own: while they come close
// together, the next pass reads those of kReadPaceMs at once. A paced pass
// that still finds datagrams keeps the pace (it started kReadPaceMs after
// the last read by design); one that finds none ends it, and a datagram
// after a quiet spell is read at once.
#pragma once

#include <chrono>

namespace dplay {

// A received message waits this long at most, within half a frame at 30
// frames a second. A pass costs about the same whatever it reads (ENet
// walks every link, the thread wakes with cold caches): at 49 peers a 15-ms
// pace is 11 passes a round instead of 16, a quarter of the session's CPU.
constexpr int kReadPaceMs = 15;

class ReadPace {
 public:
  using Clock = std::chrono::steady_clock;
  // After a pass that started at start and read datagrams or not: whether
  // the next wait paces.
  bool AfterPass(bool read, Clock::time_point start) {
    paced_ = read && (paced_ || start - lastRead_ < std::chrono::milliseconds(kReadPaceMs));
    if (read) lastRead_ = start;
    return paced_;
  }
  bool Paced() const { return paced_; }

 private:
  bool paced_ = false;
  Clock::time_point lastRead_{};
};

}  // namespace dplay
