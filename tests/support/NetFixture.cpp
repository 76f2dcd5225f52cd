#include "tests/support/NetFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/Connection.h"
#include "net/Dispatch.h"
#include "net/Socket.h"
#include "plugin/PluginState.h"

namespace corvatest {

namespace {
constexpr uint32_t kAircraft = FourCC("cvAC");
constexpr uint32_t kConnect = FourCC("cvCN");
}  // namespace

void NetFixture::SetUp() {
  PluginFixture::SetUp();
  server_ = std::make_unique<LineServer>(LineServer::NextAddress(), 6809);
  ASSERT_TRUE(server_->Start()) << server_->Error();
}

void NetFixture::TearDown() {
  // The plug-in goes first, while its server is still up, so its shutdown does not meet a
  // connection that Stop has already cut.
  PluginFixture::TearDown();
  server_->Stop();
}

void NetFixture::OpenAndChooseAircraft(const char* model) {
  ChoosePluginMenu();
  auto list = host().windows.ControlSnapshot(kAircraft, FourCC("list"));
  ASSERT_TRUE(list);
  int line = -1;
  // Column 1 is compared with the model; shorter rows are skipped, and the last match wins.
  for (size_t i = 0; i < list->lines.size(); ++i)
    if (list->lines[i].size() > 1 && list->lines[i][1] == model) line = int(i);
  ASSERT_GE(line, 0) << "no model " << model;
  ASSERT_TRUE(host().windows.UserPickLine(kAircraft, FourCC("list"), line));
  Event(kAircraft, FourCC("slBn"), FourCC("actn"));
  ASSERT_FALSE(host().windows.IsOpen(kAircraft));
}

void NetFixture::PrepareConnect(const char* callsign, const std::string& endpoint) {
  if (!host().windows.IsOpen(FourCC("cvMN"))) OpenAndChooseAircraft();
  Event(FourCC("cvMN"), FourCC("cnmn"), FourCC("slct"), FourCC("conn"));
  ASSERT_TRUE(host().windows.IsOpen(kConnect));
  auto popup = host().windows.ControlSnapshot(kConnect, FourCC("ipMN"));
  ASSERT_TRUE(popup);
  // The new item goes in at the old count: with 3 items there, indexes 0 to 2 are taken and the
  // endpoint is picked at 3.
  int index = int(popup->items.size());
  host().windows.PopupAdd(kConnect, FourCC("ipMN"), uint32_t(index),
                          endpoint.empty() ? server().Endpoint() : endpoint);
  uint32_t item = 0;
  ASSERT_TRUE(host().windows.UserPickPopup(kConnect, FourCC("ipMN"), index, &item));
  Event(kConnect, FourCC("ipMN"), FourCC("slct"), item);
  ASSERT_TRUE(host().windows.UserType(kConnect, FourCC("csgn"), callsign));
}

void NetFixture::ClickConnect() {
  Event(kConnect, FourCC("okBn"), FourCC("actn"));
  EXPECT_TRUE(RunUntil([] { return !ConnectionPending(); }, 5000)) << "the connect never ended";
}

void NetFixture::ConnectAs(const char* callsign) {
  // This connection's own login: an earlier one would not show that the
  // server has accepted this one yet.
  const size_t from = server().LineCount();
  PrepareConnect(callsign);
  ClickConnect();
  ASSERT_TRUE(g_pSocket != nullptr) << "not connected";
  ASSERT_TRUE(server().WaitForLine("#AP", 5000, nullptr, from)) << "no login";
}

void NetFixture::ConnectAndLose(const char* callsign) {
  ConnectAs(callsign);
  delete g_pSender;  // its stop shuts the writing side: the server closes
  g_pSender = nullptr;
  server().CloseAll();
  for (int waited = 0; !ConnectionLost() && waited < 5000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ConnectionLost());
  ASSERT_TRUE(ConnectionExists());
  ASSERT_EQ(0, Queued());
}

int NetFixture::Queued() {
  platform::Lock lock(g_csOutgoing);
  return g_pSocket ? g_pSocket->Outgoing().Count() : 0;
}

void NetFixture::Deliver(const char* line) {
  ASSERT_TRUE(g_pSocket != nullptr);
  {
    // Held for the push only; the dispatcher runs after the block has released it.
    platform::Lock lock(g_csIncoming);
    g_pSocket->Incoming().Push(CPacket::FromLine(line));
  }
  handleIncomingMessage();
}

void NetFixture::RunFrames(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    auto now = std::chrono::steady_clock::now();
    // The measured time is passed, not a fixed 33 ms, since a sleep may overrun.
    Idle(std::chrono::duration<float>(now - last).count());
    last = now;
  }
}

bool NetFixture::WaitForIncoming(int n, int milliseconds) {
  // Looks before giving up, so 0 ms still checks once; 25 ms checks at 0, 10, 20 and 30.
  for (int waited = 0;; waited += 10) {
    {
      platform::Lock lock(g_csIncoming);
      if (g_pSocket && g_pSocket->Incoming().Count() >= n) return true;
    }
    if (waited >= milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool NetFixture::ReadIncoming(int n, int milliseconds) {
  for (int waited = 0;; waited += 1) {
    if (g_pSocket) g_pSocket->TakeWaitingInput();
    {
      platform::Lock lock(g_csIncoming);
      if (g_pSocket && g_pSocket->Incoming().Count() >= n) return true;
    }
    if (waited >= milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string> NetFixture::IncomingTexts() {
  std::vector<std::string> texts;
  // One lock spans emptying and refilling, so a packet pushed under the same lock cannot land in
  // between and upset the order.
  platform::Lock lock(g_csIncoming);
  if (!g_pSocket) return texts;
  CPacketQueue& queue = g_pSocket->Incoming();
  std::vector<CPacket*> held;
  while (queue.Count() > 0) held.push_back(queue.Pop());
  for (CPacket* p : held) {
    texts.push_back(p->text);
    queue.Push(p);
  }
  return texts;
}

}  // namespace corvatest
