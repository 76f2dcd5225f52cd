// The NAT resolver takes a peer's query, with the user string the peer put
// into its device address, to its handler; the handler's answer decides.
#include "tests/dplay/DPlayFixture.h"

namespace dptest {
namespace {

using namespace dplay;

// Runs a NAT resolver on a loopback address and hosts three peers in turn, each naming that
// resolver in its device address. The resolver passes each query to the static handler, which
// records the user string and sender in the shared Resolver state and accepts only one exact
// string. The test thread reads that record under the same mutex, then checks the peer's own count
// of answers. The resolver's counters are checked last, before it is closed.
class NatResolverTest : public DPlayTest {};

struct Resolver {
  static HRESULT Handler(void* context, DWORD type, void* message) {
    auto* self = static_cast<Resolver*>(context);
    // Other message types are accepted unread, since the cast below holds only for a query.
    if (type != DPN_MSGID_NAT_RESOLVER_QUERY) return S_OK;
    auto* m = static_cast<DPNMSG_NAT_RESOLVER_QUERY*>(message);
    std::lock_guard lock(self->mutex);
    // A null user string is recorded as "(none)", so the test can tell a missing string from a
    // wrong one.
    self->seen.push_back(m->pwszUserString ? WideFrom(m->pwszUserString) : u"(none)");
    self->senders.push_back(AddressText(m->pAddressSender));
    return m->pwszUserString && WideFrom(m->pwszUserString) == u"CorvaLinkNATcheck" ? S_OK : E_FAIL;
  }
  std::mutex mutex;
  std::vector<std::u16string> seen;
  std::vector<std::string> senders;
};

TEST_F(NatResolverTest, TheHandlersAnswerDecidesWhetherAPeerIsAnswered) {
  Resolver state;
  void* object = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DirectPlay8NATResolver, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectPlay8NATResolver, &object));
  auto* nat = static_cast<IDirectPlay8NATResolver*>(object);
  ASSERT_EQ(S_OK, nat->Initialize(&state, &Resolver::Handler, 1));
  IDirectPlay8Address* where = MakeAddress("127.0.151.2", 6073);
  ASSERT_EQ(S_OK, nat->Start(&where, 1, 0));
  where->Release();

  DWORD n = 0;
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL, nat->GetAddresses(nullptr, &n, 0));
  ASSERT_EQ(1u, n);
  IDirectPlay8Address* listed[1] = {};
  ASSERT_EQ(S_OK, nat->GetAddresses(listed, &n, 0));
  std::string list = AddressText(listed[0]);
  listed[0]->Release();
  EXPECT_EQ("127.0.151.2:6073", list);

  struct Case {
    const char* ip;
    const char16_t* user;  // null: no user string in the device address
    bool answered;
  } cases[] = {
      {"127.0.151.3", u"CorvaLinkNATcheck", true},
      {"127.0.151.4", u"SomebodyElsesText", false},
      {"127.0.151.5", nullptr, false},
  };
  // Hosts on ip with the resolver in its device address, and the user string.
  auto host = [&](TestPeer& p, const char16_t* user) {
    IDirectPlay8Address* device = MakeAddress(p.ip(), 7463);
    std::u16string wlist = Widen(list);
    EXPECT_EQ(S_OK, device->AddComponent(u"natresolver", wlist.c_str(),
                                         static_cast<DWORD>(2 * (wlist.size() + 1)),
                                         DPNA_DATATYPE_STRING));
    if (user) {
      std::u16string u = user;
      EXPECT_EQ(S_OK,
                device->AddComponent(u"natresolveruserstring", u.c_str(),
                                     static_cast<DWORD>(2 * (u.size() + 1)), DPNA_DATATYPE_STRING));
    }
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kApp;
    desc.dwFlags = 0x244;
    EXPECT_EQ(S_OK, p.dp()->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0));
    device->Release();
  };
  auto seen = [&] {
    std::lock_guard lock(state.mutex);
    return state.seen.size();
  };
  for (const Case& c : cases) {
    TestPeer p(c.ip);
    size_t before = seen();
    host(p, c.user);
    ASSERT_TRUE(p.WaitFor([&](auto&) { return seen() > before; }, 5)) << c.ip;
    {
      std::lock_guard lock(state.mutex);
      EXPECT_EQ(c.user ? std::u16string(c.user) : u"(none)", state.seen.back());
      EXPECT_EQ(std::string(c.ip) + ":7463", state.senders.back());
    }
    if (c.answered) {
      EXPECT_TRUE(p.WaitFor([&](auto&) { return p.Counters().natAnswers == 1; }, 3));
    } else {
      // Behind it, an answered query: once that is answered, the resolver's
      // one worker is done with this one. Then a search at the peer: its
      // answer shows the peer has read what came to it before.
      TestPeer marker("127.0.151.9"), searcher("127.0.151.10");
      host(marker, u"CorvaLinkNATcheck");
      ASSERT_TRUE(marker.WaitFor([&](auto&) { return marker.Counters().natAnswers == 1; }, 5));
      searcher.Search(c.ip);
      ASSERT_TRUE(searcher.WaitForType(DPN_MSGID_ENUM_HOSTS_RESPONSE, 1, 5));
      EXPECT_EQ(0u, p.Counters().natAnswers) << c.ip;
    }
  }
  IDirectPlay8Diagnostics* diag = nullptr;
  ASSERT_EQ(S_OK,
            nat->QueryInterface(IID_IDirectPlay8Diagnostics, reinterpret_cast<void**>(&diag)));
  DPN_DIAG_COUNTERS counters{};
  diag->GetCounters(&counters);
  diag->Release();
  EXPECT_EQ(5u, counters.natQueries);  // two of them the markers'
  EXPECT_EQ(2u, counters.natRefused);
  EXPECT_EQ(S_OK, nat->Close(0));
  nat->Release();
}

}  // namespace
}  // namespace dptest
