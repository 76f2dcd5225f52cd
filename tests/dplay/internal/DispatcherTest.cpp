// The handler workers: work of one lane runs in post order and never two at
// once, wherever it runs; work the service thread may run itself does so only
// when its lane's worker has nothing waiting or running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "dplay/src/Dispatcher.h"

namespace {

using dplay::Dispatcher;

// Lets a worker's item wait until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false, entered = false;
  void Wait() {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void AwaitEntered() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  void Open() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

TEST(DispatcherTest, HeldWorkRunsInPlaceOnlyOnAnIdleLaneElseQueues) {
  struct Case {
    const char* what;
    bool laneBusy;   // the lane's worker runs an item meanwhile
    bool postAfter;  // a plain post to the lane follows in the same pass
    bool runsHere;   // the held work runs on the holding thread
  } cases[] = {
      {"idle lane", false, false, true},
      {"busy lane", true, false, false},
      {"a plain post after it", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dispatcher d(3);
    d.Start();
    Gate gate;
    std::mutex orderLock;
    std::vector<int> order;
    auto note = [&](int i) {
      std::lock_guard lock(orderLock);
      order.push_back(i);
    };
    if (c.laneBusy) {
      d.Post(4, 0, false, [&] {
        gate.Wait();
        note(0);
      });
      gate.AwaitEntered();
    }
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    d.HoldWakes();
    ASSERT_TRUE(d.Post(
        4, 0, true,
        [&] {
          ranOn = std::this_thread::get_id();
          EXPECT_TRUE(d.OnWorker()) << "a handler, wherever it runs";
          note(1);
          ran = true;
        },
        true));
    if (c.postAfter) d.Post(4, 0, false, [&] { note(2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Held work stays held until the pass ends (queued work a worker may
    // find before: it is given to the worker, only not woken for).
    if (!c.postAfter) EXPECT_FALSE(ran.load());
    d.ReleaseWakes();
    if (c.runsHere) EXPECT_TRUE(ran.load()) << "done by the end of the pass";
    gate.Open();
    d.Stop();  // runs what is queued
    EXPECT_EQ(c.runsHere, ranOn == std::this_thread::get_id());
    std::vector<int> expected;
    if (c.laneBusy) expected.push_back(0);
    expected.push_back(1);
    if (c.postAfter) expected.push_back(2);
    EXPECT_EQ(expected, order);
    EXPECT_EQ(0u, d.Queued());
  }
}

// Passes of held and plain work on a few lanes while another thread posts
// plain work too: each lane's work runs in the order it was posted, one at a
// time.
TEST(DispatcherTest, EachLaneKeepsItsOrderAndRunsOneAtATime) {
  constexpr int kLanes = 5, kPasses = 300;
  Dispatcher d(3, 1 << 20, 1 << 30);
  d.Start();
  std::mutex lock;
  std::vector<std::vector<int>> seen(kLanes);
  std::vector<std::atomic<int>> inside(kLanes);
  std::atomic<int> overlaps{0};
  std::vector<int> next(kLanes, 0);  // under lock: the number each lane posts next
  // Numbered and posted in one step under lock, so the numbers are the order.
  auto post = [&](int lane, bool here) {
    std::lock_guard hold(lock);
    const int number = next[size_t(lane)]++;
    d.Post(
        size_t(lane), 0, false,
        [&, lane, number] {
          if (inside[size_t(lane)]++ != 0) ++overlaps;
          {
            std::lock_guard again(lock);
            seen[size_t(lane)].push_back(number);
          }
          --inside[size_t(lane)];
        },
        here);
  };
  std::atomic<bool> stop{false};
  std::thread other([&] {
    std::mt19937 random(7);
    while (!stop) {
      post(int(random() % kLanes), false);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::mt19937 random(11);
  for (int pass = 0; pass < kPasses; ++pass) {
    d.HoldWakes();
    for (int i = 0; i < 8; ++i) post(int(random() % kLanes), random() % 4 != 0);
    d.ReleaseWakes();
  }
  stop = true;
  other.join();
  d.Stop();
  EXPECT_EQ(0, overlaps.load());
  for (int lane = 0; lane < kLanes; ++lane) {
    SCOPED_TRACE(lane);
    ASSERT_EQ(size_t(next[size_t(lane)]), seen[size_t(lane)].size());
    for (size_t i = 0; i < seen[size_t(lane)].size(); ++i) ASSERT_EQ(int(i), seen[size_t(lane)][i]);
  }
}

}  // namespace
