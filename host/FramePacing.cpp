/*
 * Spaces due times one period apart and measures frame lengths, using only time points the caller
 * passes in.
 */
#include "host/FramePacing.h"

namespace flyhost {

void FramePacer::SetRate(double hz) {
  if (hz >= 0.1 && hz <= 1000) rate_ = hz;
}

FramePacer::Clock::time_point FramePacer::NextDue(Clock::time_point now) {
  using namespace std::chrono;
  auto period = duration_cast<Clock::duration>(duration<double>(1.0 / rate_));
  // A zero time point means nothing was scheduled yet. At 30 Hz, a due time 50 ms past restarts at
  // now; one 20 ms past is kept.
  if (nextFrame_.time_since_epoch().count() == 0 || nextFrame_ < now - period) nextFrame_ = now;
  Clock::time_point due = nextFrame_;
  nextFrame_ += period;
  return due;
}

float FramePacer::Elapsed(Clock::time_point now) const {
  return haveLastFrame_ ? float(std::chrono::duration<double>(now - lastFrame_).count())
                        : float(1.0 / rate_);
}

void FramePacer::FrameEnded(Clock::time_point at) {
  lastFrame_ = at;
  haveLastFrame_ = true;
}

}  // namespace flyhost
