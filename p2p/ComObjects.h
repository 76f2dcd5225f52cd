// Creating and letting go of the DirectPlay objects the plug-in holds.
#pragma once

#include "dplay/Com.h"

// A new in-process object of class clsid, through interface iid.
template <typename T>
HRESULT CreateObject(const CLSID& clsid, const IID& iid, T** out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out));
}

// Releases the object, if there is one, and forgets it.
template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
