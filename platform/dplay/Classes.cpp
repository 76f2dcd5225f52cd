#include "platform/dplay/Classes.h"

#include "platform/dplay/DPlay8.h"
#include "platform/dplay/DVoice.h"

namespace dplay {

const ClassEntry* FindClass(REFCLSID clsid) {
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
