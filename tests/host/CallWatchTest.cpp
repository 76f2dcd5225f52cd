#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/PluginLink.h"

namespace {

using namespace std::chrono_literals;
using flyhost::CallWatch;

// A blocked call says what blocked it, read while it waited; a call that
// ends in time, even right after a blocked one, says nothing.
TEST(CallWatchTest, ABlockedCallNamesItsWaitAndAQuickOneNothing) {
  CallWatch* watch = CallWatch::Make(40);
  if (!watch) GTEST_SKIP() << "no call watch on this system";

  std::mutex held;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string expected;  // "" when nothing is to be told
  } cases[] = {
      {"sleeping", [] { std::this_thread::sleep_for(200ms); }, "clock_nanosleep"},
      {"in time", [] {}, ""},
      {"waiting for a lock",
       [&] {
         std::atomic<bool> taken{false};
         std::thread holder([&] {
           std::lock_guard<std::mutex> lock(held);
           taken = true;
           std::this_thread::sleep_for(200ms);
         });
         while (!taken) std::this_thread::yield();
         std::lock_guard<std::mutex> wait(held);
         holder.join();
       },
       "futex"},
      {"reading an empty pipe",
       [&] {
         std::thread writer([&] {
           std::this_thread::sleep_for(200ms);
           EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
         });
         char byte;
         EXPECT_EQ(read(pipeFds[0], &byte, 1), 1);
         writer.join();
       },
       "pipe_read"},
      {"in time after a blocked call", [] {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watch->Begin();
    c.call();
    const std::string seen = watch->End();
    if (c.expected.empty())
      EXPECT_EQ(seen, "");
    else
      EXPECT_NE(seen.find(c.expected), std::string::npos) << seen;
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
