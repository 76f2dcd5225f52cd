// The classes CoCreateInstance can make in this process.
#pragma once

#include "dplay/ComBase.h"

namespace dplay {

struct ClassEntry {
  const CLSID* clsid;
  IUnknown* (*create)();
};

// The entry for a class id, or null.
const ClassEntry* FindClass(REFCLSID clsid);

// Tests: makes the class with create instead of its own maker (null: its own
// again), so that a program can be run against scripted objects.
void OverrideClass(REFCLSID clsid, IUnknown* (*create)());

// Makers of the classes (each in the file of its object).
IUnknown* CreatePeerObject();
IUnknown* CreateAddressObject();
IUnknown* CreateNatResolverObject();
IUnknown* CreateVoiceServerObject();
IUnknown* CreateVoiceClientObject();
IUnknown* CreateVoiceTestObject();

}  // namespace dplay
