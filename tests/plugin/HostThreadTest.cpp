// Simulator objects are made and destroyed on the host thread only: a debug
// build stops when another thread reaches either wrapper.
#include <gtest/gtest.h>

#include <thread>

#include "platform/HostThread.h"
#include "plugin/HostApi.h"

namespace {

#ifdef CORVA_DEBUG_CHECKS
void (*const kObjectCalls[])() = {
    [] { HostDestroyObject(nullptr); },
    [] { HostCreateObject("cvmd\\C172.cvx"); },
};
#endif

TEST(HostThreadTest, ObjectLifetimesOffTheHostThreadStopADebugBuild) {
#ifndef CORVA_DEBUG_CHECKS
  GTEST_SKIP() << "the host-thread check is compiled into debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::MarkHostThread();
  for (auto call : kObjectCalls) {
    call();  // on the host thread it passes (the empty table answers nothing)
    EXPECT_DEATH(std::thread(call).join(),
                 "AssertHostThread: host-thread-only code ran on another thread");
  }
#endif
}

}  // namespace
