// Two and three peers of the substitute meeting on loopback addresses of
// their own: hosting, finding, joining, info, datagrams, contexts, threads.
#include <algorithm>

#include "tests/dplay/DPlayFixture.h"

namespace dptest {
namespace {

using namespace dplay;

class PeerSessionTest : public DPlayTest {};

bool HasPlayer(const std::vector<Event>& ev, DWORD type, DPNID id) {
  return std::any_of(ev.begin(), ev.end(),
                     [&](const Event& e) { return e.type == type && e.player == id; });
}

std::u16string NameOf(IDirectPlay8Peer* dp, DPNID id, std::vector<uint8_t>* data, DWORD* flags) {
  DWORD size = 0;
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL, dp->GetPeerInfo(id, nullptr, &size, 0));
  std::vector<uint8_t> buffer(size);
  auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
  DWORD small = size - 1;
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL, dp->GetPeerInfo(id, info, &small, 0));
  EXPECT_EQ(size, small);
  EXPECT_EQ(S_OK, dp->GetPeerInfo(id, info, &size, 0));
  auto* d = static_cast<uint8_t*>(info->pvData);
  if (data) data->assign(d, d + info->dwDataSize);
  if (flags) *flags = info->dwPlayerFlags;
  return WideFrom(info->pwszName);
}

TEST_F(PeerSessionTest, TwoPeersJoinByAddressShareInfoAndDatagrams) {
  TestPeer a("127.0.121.2"), b("127.0.121.3");
  a.SetInfo("ALPHA", {1, 2, 3});
  b.SetInfo("BRAVO", {9, 8});
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 2));
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_CREATE_PLAYER, 2));
  DPNID aId = a.id(), bId = b.id();
  ASSERT_NE(0u, aId);
  ASSERT_NE(0u, bId);
  ASSERT_NE(aId, bId);

  // Each knows the other's published name, data and role.
  std::vector<uint8_t> data;
  DWORD flags = 0;
  EXPECT_EQ(u"ALPHA", NameOf(b.dp(), aId, &data, &flags));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), data);
  EXPECT_EQ(DPNPLAYER_HOST, flags);
  EXPECT_EQ(u"BRAVO", NameOf(a.dp(), bId, &data, &flags));
  EXPECT_EQ((std::vector<uint8_t>{9, 8}), data);
  EXPECT_EQ(0u, flags);
  NameOf(b.dp(), bId, nullptr, &flags);
  EXPECT_EQ(DPNPLAYER_LOCAL, flags);

  IDirectPlay8Address* addr = nullptr;
  ASSERT_EQ(S_OK, a.dp()->GetPeerAddress(bId, &addr, 0));
  EXPECT_EQ("127.0.121.3:7464", AddressText(addr));
  addr->Release();
  ASSERT_EQ(S_OK, b.dp()->GetPeerAddress(aId, &addr, 0));
  EXPECT_EQ("127.0.121.2:7463", AddressText(addr));
  addr->Release();

  // New info reaches the other side as PEER_INFO with the player's context.
  b.SetInfo("BRAVO", {7, 7, 7, 7});
  ASSERT_TRUE(a.WaitFor([&](auto& ev) { return HasPlayer(ev, DPN_MSGID_PEER_INFO, bId); }));
  EXPECT_EQ(ContextFor(bId), a.EventsOf(DPN_MSGID_PEER_INFO).back().context);
  NameOf(a.dp(), bId, &data, nullptr);
  EXPECT_EQ((std::vector<uint8_t>{7, 7, 7, 7}), data);

  // A datagram to all arrives at the other peer only, with the sender's context.
  std::vector<uint8_t> position(80);
  for (size_t i = 0; i < position.size(); ++i) position[i] = static_cast<uint8_t>(i);
  HRESULT hr = b.SendToAll(position);
  EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE));
  Event got = a.EventsOf(DPN_MSGID_RECEIVE).front();
  EXPECT_EQ(bId, got.player);
  EXPECT_EQ(ContextFor(bId), got.context);
  EXPECT_EQ(position, got.data);
  // A send that loops back is delivered behind any loop-back of the first.
  const std::vector<uint8_t> marker{0x4D};
  ASSERT_TRUE(SUCCEEDED(b.SendToAll(marker, DPNSEND_NOCOMPLETE)));
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_RECEIVE));
  ASSERT_EQ(1u, b.EventsOf(DPN_MSGID_RECEIVE).size()) << "no loop-back with DPNSEND_NOLOOPBACK";
  EXPECT_EQ(marker, b.EventsOf(DPN_MSGID_RECEIVE).front().data);

  void* ctx = nullptr;
  EXPECT_EQ(S_OK, a.dp()->GetPlayerContext(bId, &ctx, 0));
  EXPECT_EQ(ContextFor(bId), ctx);
  EXPECT_EQ(DPNERR_INVALIDPLAYER, a.dp()->GetPlayerContext(0x7777, &ctx, 0));
  // Nothing waits to go to b once the exchanges above are through.
  DWORD messages = 99, bytes = 99;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(S_OK, a.dp()->GetSendQueueInfo(bId, &messages, &bytes, 0));
    if (messages == 0 && bytes == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(0u, messages);
  EXPECT_EQ(0u, bytes);
}

// Each datagram that reaches the socket is counted once, whether it carries
// a message or not: one message at a time, each in a datagram of its own.
TEST_F(PeerSessionTest, EveryDatagramReceivedIsCountedOnce) {
  TestPeer a("127.0.137.2"), b("127.0.137.3");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_CREATE_PLAYER, 2));
  constexpr size_t kMessages = 40;
  const uint64_t before = a.Counters().datagramsReceived;
  for (size_t i = 1; i <= kMessages; ++i) {
    ASSERT_TRUE(SUCCEEDED(b.SendToAll({uint8_t(i)})));
    ASSERT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE, i, 5));
  }
  const uint64_t counted = a.Counters().datagramsReceived - before;
  EXPECT_GE(counted, kMessages);
  // A few of ENet's own (pings) may come besides; twice as many would mean
  // each was counted twice.
  EXPECT_LT(counted, kMessages + kMessages / 2);
}

TEST_F(PeerSessionTest, SendToRefusesWhatDirectPlayRefuses) {
  TestPeer a("127.0.122.2");
  std::vector<uint8_t> bytes(10);
  EXPECT_EQ(DPNERR_NOCONNECTION, a.SendToAll(bytes));
  ASSERT_EQ(S_OK, a.Host());
  EXPECT_EQ(DPNERR_INVALIDFLAGS, a.SendToAll(bytes, 0x10000));
  EXPECT_EQ(DPNERR_SENDTOOLARGE, a.SendToAll(std::vector<uint8_t>(5000)));
  DPN_BUFFER_DESC buffer{10, bytes.data()};
  DPNHANDLE h;
  EXPECT_EQ(DPNERR_INVALIDPLAYER, a.dp()->SendTo(0x4242, &buffer, 1, 0, nullptr, &h, 0x22));
  // Without NOLOOPBACK a send to all comes back to the sender too.
  EXPECT_TRUE(SUCCEEDED(a.SendToAll(bytes, DPNSEND_NOCOMPLETE)));
  EXPECT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE));
}

TEST_F(PeerSessionTest, HostingTwiceOnOnePortFailsAsPortInUse) {
  TestPeer a("127.0.122.3"), b("127.0.122.3");
  ASSERT_EQ(S_OK, a.Host());
  EXPECT_EQ(DPNERR_PORTUNAVAILABLE, b.Host());
}

TEST_F(PeerSessionTest, ThreePeersFindTheSessionBySearchAndFormAMesh) {
  TestPeer a("127.0.123.2"), b("127.0.123.3"), c("127.0.123.4"), other("127.0.123.5");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, other.Host(7463, kOtherApp));  // another game: never answers us

  // B searches the whole loopback net, C asks A's address only.
  void* const whole = reinterpret_cast<void*>(uintptr_t{0x5EA1});
  void* const again = reinterpret_cast<void*>(uintptr_t{0x5EA2});
  DPNHANDLE bSearch = b.Search("", 7464, whole);
  DPNHANDLE cSearch = c.Search(a.ip());
  ASSERT_TRUE(b.WaitForType(DPN_MSGID_ENUM_HOSTS_RESPONSE, 3));  // answers keep coming
  ASSERT_TRUE(c.WaitForType(DPN_MSGID_ENUM_HOSTS_RESPONSE, 1));
  for (TestPeer* p : {&b, &c})
    for (auto& e : p->EventsOf(DPN_MSGID_ENUM_HOSTS_RESPONSE)) {
      EXPECT_EQ(u"S127.0.123.2", e.sessionName);
      EXPECT_EQ("127.0.123.2:7463", e.sender);
      EXPECT_TRUE(e.application == kApp);
    }
  EXPECT_EQ(S_OK, b.dp()->CancelAsyncOperation(bSearch, 0));
  EXPECT_EQ(S_OK, c.dp()->CancelAsyncOperation(cSearch, 0));
  auto answerTo = [](void* search) {
    return [search](const Event& e) {
      return e.type == DPN_MSGID_ENUM_HOSTS_RESPONSE && e.context == search;
    };
  };
  auto endOf = [](void* search) {
    return [search](const Event& e) {
      return e.type == DPN_MSGID_ASYNC_OP_COMPLETE && e.context == search;
    };
  };
  ASSERT_TRUE(b.WaitFor([&](auto& ev) { return std::any_of(ev.begin(), ev.end(), endOf(whole)); }));
  // A second search of B's, started after the cancel: its second round of
  // answers comes after any round the first could still have sent.
  DPNHANDLE bAgain = b.Search(a.ip(), 7464, again);
  ASSERT_TRUE(b.WaitFor(
      [&](auto& ev) { return std::count_if(ev.begin(), ev.end(), answerTo(again)) >= 2; }));
  EXPECT_EQ(S_OK, b.dp()->CancelAsyncOperation(bAgain, 0));
  {
    auto ev = b.Events();
    auto end = std::find_if(ev.begin(), ev.end(), endOf(whole));
    EXPECT_EQ(DPNERR_USERCANCEL, end->hr);
    EXPECT_EQ(0, std::count_if(end, ev.end(), answerTo(whole))) << "cancelled";
  }

  // Both join with the description the search gave (instance included).
  GUID instance = b.EventsOf(DPN_MSGID_ENUM_HOSTS_RESPONSE).front().instance;
  for (TestPeer* p : {&b, &c}) {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kApp;
    desc.guidInstance = instance;
    IDirectPlay8Address* host = MakeAddress(a.ip(), 7463);
    IDirectPlay8Address* device = MakeAddress(p->ip(), 7464);
    DPNHANDLE h;
    EXPECT_EQ(DPNSUCCESS_PENDING, p->dp()->Connect(&desc, host, device, nullptr, nullptr, nullptr,
                                                   0, nullptr, nullptr, &h, 0));
    host->Release();
    device->Release();
    ASSERT_TRUE(p->WaitForType(DPN_MSGID_CONNECT_COMPLETE));
    ASSERT_EQ(S_OK, p->EventsOf(DPN_MSGID_CONNECT_COMPLETE).front().hr);
  }
  for (TestPeer* p : {&a, &b, &c}) ASSERT_TRUE(p->WaitForType(DPN_MSGID_CREATE_PLAYER, 3));
  std::set<DPNID> ids{a.id(), b.id(), c.id()};
  EXPECT_EQ(3u, ids.size());

  // Every datagram reaches both others straight, with the sender's context.
  auto receivedFrom = [](TestPeer& p, DPNID from) {
    return p.WaitFor([&](auto& ev) { return HasPlayer(ev, DPN_MSGID_RECEIVE, from); }, 5);
  };
  for (int round = 0; round < 20; ++round)
    for (TestPeer* p : {&a, &b, &c}) p->SendToAll({static_cast<uint8_t>(round), 0, 0, 0});
  for (TestPeer* to : {&a, &b, &c})
    for (TestPeer* from : {&a, &b, &c}) {
      if (to == from) continue;
      EXPECT_TRUE(receivedFrom(*to, from->id())) << to->ip() << " from " << from->ip();
      for (auto& e : to->EventsOf(DPN_MSGID_RECEIVE)) EXPECT_EQ(ContextFor(e.player), e.context);
    }
  // The handler runs on more than one thread.
  EXPECT_GE(a.ThreadCount(), 2u);
  EXPECT_EQ(3u, a.Counters().players);
  EXPECT_EQ(2u, c.Counters().links);
}

TEST_F(PeerSessionTest, TwoPeersGuaranteedBurstsArriveWholeAndInOrder) {
  TestPeer a("127.0.126.2"), b("127.0.126.3"), c("127.0.126.4");
  ASSERT_EQ(S_OK, a.Host());
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  ASSERT_EQ(S_OK, c.ConnectTo(a.ip()));
  for (TestPeer* p : {&a, &b, &c}) ASSERT_TRUE(p->WaitForType(DPN_MSGID_CREATE_PLAYER, 3));

  // Sent faster than the receiver's thread turns, so that its passes carry
  // many messages each, for handler threads that sleep in between.
  constexpr int kEach = 300;
  std::thread other([&] {
    for (int i = 0; i < kEach; ++i)
      c.SendToAll({2, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)},
                  DPNSEND_GUARANTEED | DPNSEND_NOCOMPLETE | DPNSEND_NOLOOPBACK);
  });
  for (int i = 0; i < kEach; ++i)
    b.SendToAll({1, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)},
                DPNSEND_GUARANTEED | DPNSEND_NOCOMPLETE | DPNSEND_NOLOOPBACK);
  other.join();
  ASSERT_TRUE(a.WaitForType(DPN_MSGID_RECEIVE, 2 * kEach, 20));
  int next[3] = {0, 0, 0};
  for (auto& e : a.EventsOf(DPN_MSGID_RECEIVE)) {
    ASSERT_EQ(3u, e.data.size());
    int from = e.data[0];
    ASSERT_TRUE(from == 1 || from == 2);
    EXPECT_EQ(from == 1 ? b.id() : c.id(), e.player);
    EXPECT_EQ(next[from]++, e.data[1] | e.data[2] << 8) << "from " << from;
  }
  EXPECT_EQ(kEach, next[1]);
  EXPECT_EQ(kEach, next[2]);
}

TEST_F(PeerSessionTest, JoiningAnotherApplicationOrAFullSessionFails) {
  TestPeer a("127.0.124.2"), b("127.0.124.3"), c("127.0.124.4");
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.guidApplication = kApp;
  desc.dwMaxPlayers = 2;
  desc.dwFlags = 0x244;
  IDirectPlay8Address* device = MakeAddress(a.ip(), 7463);
  ASSERT_EQ(S_OK, a.dp()->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0));
  device->Release();
  ASSERT_EQ(S_OK, b.ConnectTo(a.ip()));
  EXPECT_EQ(DPNERR_SESSIONFULL, c.ConnectTo(a.ip()));
  // Nobody at that address: the connection fails, it does not hang.
  TestPeer d("127.0.124.5");
  EXPECT_TRUE(FAILED(d.ConnectTo("127.0.124.9")));
}

}  // namespace
}  // namespace dptest
