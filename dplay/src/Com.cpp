#include "dplay/Com.h"

#include <mutex>

#include "Classes.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
// One multithreaded apartment for the process: once any thread has entered
// it, every thread may create objects (the substitute's own threads too).
std::mutex g_comMutex;
int g_comInits = 0;
}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  if (coInit != COINIT_MULTITHREADED) return E_INVALIDARG;
  std::lock_guard lock(g_comMutex);
  return ++g_comInits == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  std::lock_guard lock(g_comMutex);
  if (g_comInits > 0) --g_comInits;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  {
    std::lock_guard lock(g_comMutex);
    if (g_comInits == 0) return CO_E_NOTINITIALIZED;
  }
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const dplay::ClassEntry* entry = dplay::FindClass(clsid);
  if (!entry) return REGDB_E_CLASSNOTREG;
  IUnknown* made = entry->create();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(iid, object);
  made->Release();  // the caller's reference, if any, is the one QueryInterface took
  return hr;
}

namespace dplay {
int ComInitCount() {
  std::lock_guard lock(g_comMutex);
  return g_comInits;
}
}  // namespace dplay
