// The COM substitute and the address object.
#include "tests/dplay/DPlayFixture.h"

namespace dptest {
namespace {

using namespace dplay;

TEST(ComTest, ObjectsAreMadeOnlyInsideCoInitializeOfKnownClasses) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CO_E_NOTINITIALIZED,
            CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IDirectPlay8Peer, &object));
  EXPECT_EQ(nullptr, object);
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  struct Case {
    const CLSID* clsid;
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {&CLSID_DirectPlay8Peer, &IID_IDirectPlay8Peer, S_OK},
      {&CLSID_DirectPlay8Address, &IID_IDirectPlay8Address, S_OK},
      {&CLSID_DirectPlay8NATResolver, &IID_IDirectPlay8NATResolver, S_OK},
      {&CLSID_DirectPlay8Peer, &IID_IDirectPlay8Address, E_NOINTERFACE},
      {&IID_IDirectPlay8Peer, &IID_IDirectPlay8Peer, REGDB_E_CLASSNOTREG},  // an IID is no class
      {&CLSID_DP8SP_TCPIP, &IID_IUnknown, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    object = nullptr;
    EXPECT_EQ(c.result, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, &object));
    EXPECT_EQ(c.result == S_OK, object != nullptr);
    if (object) {
      auto* unknown = static_cast<IUnknown*>(object);
      EXPECT_EQ(2u, unknown->AddRef());
      EXPECT_EQ(1u, unknown->Release());
      EXPECT_EQ(0u, unknown->Release());
    }
  }
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(0, ComInitCount());
}

TEST(AddressTest, ComponentsKeepTypeAndSizeAndTellTheBufferTheyNeed) {
  IDirectPlay8Address* a = MakeAddress("10.0.0.5", 7463);
  DWORD size = 0, type = 0;
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL, a->GetComponentByName(u"hostname", nullptr, &size, &type));
  EXPECT_EQ(2u * (8 + 1), size);  // wide text with its terminator
  EXPECT_EQ(DPNA_DATATYPE_STRING, type);
  EXPECT_EQ(DPNERR_DOESNOTEXIST, a->GetComponentByName(u"traversalmode", nullptr, &size, &type));

  DWORD two = 2;
  struct Bad {
    const void* data;
    DWORD size;
    DWORD type;
  } bad[] = {
      {u"abc", 7, DPNA_DATATYPE_STRING},  // half a character
      {u"abc", 6, DPNA_DATATYPE_STRING},  // no terminator
      {&two, 2, DPNA_DATATYPE_DWORD},     // short number
      {&two, 4, 42},                      // no such type
  };
  for (const Bad& b : bad)
    EXPECT_EQ(DPNERR_INVALIDPARAM, a->AddComponent(u"x", b.data, b.size, b.type));
  EXPECT_EQ(S_OK, a->AddComponent(u"traversalmode", &two, 4, DPNA_DATATYPE_DWORD));

  IDirectPlay8Address* copy = nullptr;
  ASSERT_EQ(S_OK, a->Duplicate(&copy));
  DWORD other = 7463 + 1;
  EXPECT_EQ(S_OK, a->AddComponent(u"port", &other, 4, DPNA_DATATYPE_DWORD));  // replaced
  EXPECT_EQ("10.0.0.5:7464", AddressText(a));
  EXPECT_EQ("10.0.0.5:7463", AddressText(copy)) << "a duplicate is a copy";
  DWORD mode = 0;
  EXPECT_TRUE(AddressDword(copy, "traversalmode", &mode));
  EXPECT_EQ(2u, mode);
  copy->Release();
  a->Release();
}

}  // namespace
}  // namespace dptest
