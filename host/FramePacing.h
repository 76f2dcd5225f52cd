// When flyhost's frames are due: a steady rate, and the time each frame
// covers. The clock is the caller's, so that the schedule can be checked
// without waiting.
#pragma once

#include <chrono>

namespace flyhost {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // From 0.1 to 1000 frames a second; any other rate is ignored.
  void SetRate(double hz);
  double Rate() const { return rate_; }

  // When the next frame is due, and the schedule moves on by one frame. A
  // loop that fell more than a frame behind starts afresh from now instead
  // of running the missed frames back to back.
  Clock::time_point NextDue(Clock::time_point now);
  // The seconds a frame starting now covers: since the last frame ended, or
  // one period for the first frame.
  float Elapsed(Clock::time_point now) const;
  void FrameEnded(Clock::time_point at);

 private:
  double rate_ = 30;
  bool haveLastFrame_ = false;
  Clock::time_point lastFrame_, nextFrame_;
};

}  // namespace flyhost
