#include "Classes.h"

#include <mutex>

#include "dplay/DPlay8.h"
#include "dplay/DVoice.h"

namespace dplay {

namespace {
constexpr int kMaxOverrides = 8;
struct Override {
  CLSID clsid;
  ClassEntry entry;
};
std::mutex g_overrideMutex;
Override g_overrides[kMaxOverrides];
int g_overrideCount = 0;
}  // namespace

void OverrideClass(REFCLSID clsid, IUnknown* (*create)()) {
  std::lock_guard lock(g_overrideMutex);
  for (int i = 0; i < g_overrideCount; ++i) {
    if (g_overrides[i].clsid != clsid) continue;
    if (create) {
      g_overrides[i].entry.create = create;
    } else {
      g_overrides[i] = g_overrides[--g_overrideCount];
      g_overrides[i].entry.clsid = &g_overrides[i].clsid;
    }
    return;
  }
  if (!create || g_overrideCount == kMaxOverrides) return;
  Override& o = g_overrides[g_overrideCount++];
  o.clsid = clsid;
  o.entry = {&o.clsid, create};
}

const ClassEntry* FindClass(REFCLSID clsid) {
  {
    std::lock_guard lock(g_overrideMutex);
    for (int i = 0; i < g_overrideCount; ++i)
      if (g_overrides[i].clsid == clsid) return &g_overrides[i].entry;
  }
  static const ClassEntry kClasses[] = {
      {&CLSID_DirectPlay8Peer, CreatePeerObject},
      {&CLSID_DirectPlay8Address, CreateAddressObject},
      {&CLSID_DirectPlay8NATResolver, CreateNatResolverObject},
      {&CLSID_DirectPlayVoiceServer, CreateVoiceServerObject},
      {&CLSID_DirectPlayVoiceClient, CreateVoiceClientObject},
      {&CLSID_DirectPlayVoiceTest, CreateVoiceTestObject},
  };
  for (const auto& entry : kClasses)
    if (*entry.clsid == clsid) return &entry;
  return nullptr;
}

}  // namespace dplay
