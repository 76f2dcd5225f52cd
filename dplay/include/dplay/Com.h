// A small COM: per-thread initialisation, creation by class id from a
// table of the classes this process knows, reference counting.
#pragma once

#include <atomic>

#include "dplay/ComBase.h"

DPLAY_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
DPLAY_API void CoUninitialize();
DPLAY_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                   void** object);

namespace dplay {

// Reference counting for an object that implements one interface I (and
// IUnknown). Starts at one reference, owned by the creator.
template <typename I>
class ComObject : public I {
 public:
  ComObject(const IID& iid) : iid_(iid) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == iid_ || iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<I*>(this);
      return S_OK;
    }
    return QueryOther(iid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Further interfaces of the same object; none by default.
  virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

 private:
  std::atomic<ULONG> refs_{1};
  IID iid_;
};

// Number of threads inside CoInitializeEx/CoUninitialize pairs (for tests).
DPLAY_API int ComInitCount();

// Tests: makes the class with create instead of its own maker (null: its own
// again), so that a program can be run against scripted objects.
DPLAY_API void OverrideClass(REFCLSID clsid, IUnknown* (*create)());

}  // namespace dplay
