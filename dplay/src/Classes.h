// The classes CoCreateInstance can make in this process.
#pragma once

#include "dplay/Com.h"

namespace dplay {

struct ClassEntry {
  const CLSID* clsid;
  IUnknown* (*create)();
};

// The entry for a class id, or null.
const ClassEntry* FindClass(REFCLSID clsid);

// Makers of the classes (each in the file of its object).
IUnknown* CreatePeerObject();
IUnknown* CreateAddressObject();
IUnknown* CreateNatResolverObject();
IUnknown* CreateVoiceServerObject();
IUnknown* CreateVoiceClientObject();
IUnknown* CreateVoiceTestObject();

}  // namespace dplay
