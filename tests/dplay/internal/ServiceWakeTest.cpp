// The service thread's wait: a datagram ends it unless the wait paces the
// socket; posted work ends it either way, at once.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <thread>

#include "dplay/src/ReadPace.h"
#include "dplay/src/ServiceWake.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ServiceWakeTest : ::testing::Test {
  ENetSocket socket = ENET_SOCKET_NULL, sender = ENET_SOCKET_NULL;
  ENetAddress address{};
  dplay::ServiceWake wake;

  void SetUp() override {
    ASSERT_EQ(enet_initialize(), 0);
    socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    sender = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(socket, ENET_SOCKET_NULL);
    enet_address_set_host_ip(&address, "127.0.96.1");
    ASSERT_EQ(enet_socket_bind(socket, &address), 0);
    ASSERT_EQ(enet_socket_get_address(socket, &address), 0);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    wake.Open(socket);
  }
  void TearDown() override {
    wake.Close();
    enet_socket_destroy(socket);
    enet_socket_destroy(sender);
    enet_deinitialize();
  }
  void SendDatagram() {
    char byte = 1;
    ENetBuffer buffer;
    buffer.data = &byte;
    buffer.dataLength = 1;
    ASSERT_EQ(enet_socket_send(sender, &address, &buffer, 1), 1);
  }
  // Milliseconds the wait took.
  double Waited(int milliseconds, bool watchSocket) {
    auto start = Clock::now();
    wake.Wait(milliseconds, watchSocket);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

TEST_F(ServiceWakeTest, ADatagramEndsOnlyAWaitThatWatchesTheSocket) {
  SendDatagram();
  EXPECT_LT(Waited(10000, true), 5000);
  // Left unread, as after a pass that read nothing yet: a paced wait runs out.
  EXPECT_GE(Waited(100, false), 95);
  EXPECT_LT(Waited(10000, true), 5000);
}

TEST_F(ServiceWakeTest, PostedWorkEndsAPacedWaitAtOnceAndIsTakenByIt) {
  SendDatagram();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wake.Signal();
  });
  EXPECT_LT(Waited(10000, false), 5000);
  poster.join();
  // The signal was taken: the next paced wait runs out.
  EXPECT_GE(Waited(100, false), 95);
}

// Passes as they come in a session at a 15-ms pace: each pass's start (ms)
// and whether it read datagrams, and whether the wait after it paces the
// socket.
TEST(ReadPaceTest, PacesWhileEveryPacedPassStillFindsDatagrams) {
  struct Pass {
    int startMs;
    bool read;
    bool paced;
  };
  const Pass passes[] = {
      {0, true, false},     // the first after a quiet spell is read at once
      {3, true, true},      // the next within the pace: pace
      {18, true, true},     // paced, so a pace after the last read, and it read
      {33, true, true},     // and again
      {48, false, false},   // a paced pass found nothing: the socket wakes again
      {70, true, false},    // a lone datagram
      {100, true, false},   // another, long after
      {105, true, true},    // the next within the pace
      {110, false, false},  // posted work woke it, nothing read
      {119, true, true},    // within the pace of the read at 105
  };
  dplay::ReadPace pace;
  const auto t0 = Clock::now();
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.startMs);
    EXPECT_EQ(pace.AfterPass(p.read, t0 + std::chrono::milliseconds(p.startMs)), p.paced);
    EXPECT_EQ(pace.Paced(), p.paced);
  }
}

}  // namespace
