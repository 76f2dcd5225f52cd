// The frame schedule, on a clock the test moves by hand.
#include "host/FramePacing.h"

#include <gtest/gtest.h>

namespace flyhost {
namespace {

using std::chrono::milliseconds;
using Time = FramePacer::Clock::time_point;

const Time kStart = Time() + std::chrono::hours(1);

TEST(FramePacer, KeepsAStepsCadenceAndStartsAfreshWhenFarBehind) {
  FramePacer pacer;
  pacer.SetRate(100);  // 10 ms a frame
  struct Step {
    int nowMs;  // when the loop asks
    int dueMs;  // when the frame is due
  } steps[] = {
      {0, 0},              // the first frame is due at once
      {2, 10},             // early: wait for the slot
      {25, 20},            // late by less than a frame: the slot stays, no drift
      {31, 30}, {75, 75},  // far behind: no burst of missed frames, a new start
      {76, 85},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.nowMs);
    EXPECT_EQ(pacer.NextDue(kStart + milliseconds(s.nowMs)), kStart + milliseconds(s.dueMs));
  }
}

TEST(FramePacer, AFrameCoversTheTimeSinceTheLastOne) {
  FramePacer pacer;
  pacer.SetRate(50);
  EXPECT_FLOAT_EQ(pacer.Elapsed(kStart), 0.02f);  // the first frame: one period
  pacer.FrameEnded(kStart);
  EXPECT_FLOAT_EQ(pacer.Elapsed(kStart + milliseconds(35)), 0.035f);
  pacer.FrameEnded(kStart + milliseconds(40));
  EXPECT_FLOAT_EQ(pacer.Elapsed(kStart + milliseconds(45)), 0.005f);
}

TEST(FramePacer, RatesOutsideTheRangeAreIgnored) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Rate(), 30);
  for (double hz : {0.0, 0.05, -5.0, 1000.5}) {
    pacer.SetRate(hz);
    EXPECT_EQ(pacer.Rate(), 30) << hz;
  }
  for (double hz : {0.1, 1000.0, 60.0}) {
    pacer.SetRate(hz);
    EXPECT_EQ(pacer.Rate(), hz);
  }
}

}  // namespace
}  // namespace flyhost
