// Threads stopped where they cannot be joined (from their own work, or while
// an application's handler still runs on them) are joined once they end:
// none is detached, and whoever stops them does not wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "dplay/src/Endpoint.h"
#include "dplay/src/Notifier.h"
#include "dplay/src/Reaper.h"
#include "tests/dplay/DPlayFixture.h"

namespace {

using namespace std::chrono_literals;
using dptest::ProcessThreads;

bool WaitUntil(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(2ms))
    if (done()) return true;
  return done();
}

struct NoEvents : dplay::Endpoint::Events {
  void OnConnect(ENetPeer*) override {}
  void OnDisconnect(ENetPeer*) override {}
  void OnPacket(ENetPeer*, const uint8_t*, size_t) override {}
  void OnRaw(const ENetAddress&, const uint8_t*, size_t) override {}
  bool WantsTicks() override { return false; }
};

TEST(JoinLaterTest, AStopDuringAHandlerReturnsAndJoinsItsThreadLater) {
  const size_t before = ProcessThreads();
  std::promise<void> entered, release;
  std::shared_future<void> gate = release.get_future().share();
  std::future_status stopped;
  {
    dplay::Notifier notifier;
    notifier.Post([&] {
      entered.set_value();
      gate.wait();
    });
    entered.get_future().wait();
    auto stop = std::async(std::launch::async, [&] { notifier.Stop(); });
    stopped = stop.wait_for(2s);
    EXPECT_EQ(1u, dplay::ThreadsToJoin()) << "handed over while its handler runs";
    release.set_value();
  }
  ASSERT_EQ(std::future_status::ready, stopped) << "Stop waited for the running handler";
  EXPECT_TRUE(WaitUntil([] { return dplay::ThreadsToJoin() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return ProcessThreads() == before; })) << ProcessThreads();
}

TEST(JoinLaterTest, AThreadStoppedFromItsOwnWorkIsJoinedAfterIt) {
  const size_t before = ProcessThreads();
  // A notifier whose work holds the last reference to it.
  auto* notifier = new dplay::Notifier;
  std::promise<void> posted, deleted;
  std::shared_future<void> post = posted.get_future().share();
  notifier->Post([notifier, post, &deleted] {
    post.wait();  // its poster is out of Post
    delete notifier;
    deleted.set_value();
  });
  posted.set_value();
  ASSERT_EQ(std::future_status::ready, deleted.get_future().wait_for(5s));

  // An endpoint stopped by work posted to its own service thread.
  NoEvents events;
  dplay::Endpoint endpoint(&events);
  uint32_t ip = 0;
  ASSERT_TRUE(dplay::ParseIp("127.0.167.1", &ip));
  ASSERT_TRUE(endpoint.Open(ip, 0, 1));
  std::promise<void> stopped;
  endpoint.Post([&] {
    endpoint.Stop();
    stopped.set_value();
  });
  ASSERT_EQ(std::future_status::ready, stopped.get_future().wait_for(5s));
  EXPECT_FALSE(endpoint.IsOpen());

  EXPECT_TRUE(WaitUntil([] { return dplay::ThreadsToJoin() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return ProcessThreads() == before; })) << ProcessThreads();
}

}  // namespace
