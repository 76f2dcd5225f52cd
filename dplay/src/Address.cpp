// The address object: a service provider and a bounded list of named,
// typed components.
#include "dplay/Address.h"

#include <mutex>
#include <vector>

#include "Classes.h"
#include "dplay/Com.h"
#include "dplay/WideText.h"

namespace dplay {

namespace {

constexpr size_t kMaxComponents = 32;
constexpr size_t kMaxNameChars = 64;
constexpr size_t kMaxDataBytes = 1024;

struct Component {
  std::u16string name;
  DWORD type;
  std::vector<uint8_t> data;
};

class Address : public ComObject<IDirectPlay8Address> {
 public:
  Address() : ComObject(IID_IDirectPlay8Address) {}

  HRESULT SetSP(const GUID* sp) override {
    if (!sp) return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    sp_ = *sp;
    return S_OK;
  }
  HRESULT GetSP(GUID* sp) override {
    if (!sp) return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    if (IsNullGuid(sp_)) return DPNERR_DOESNOTEXIST;
    *sp = sp_;
    return S_OK;
  }

  HRESULT AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) override {
    if (!name || (!data && size)) return DPNERR_INVALIDPOINTER;
    size_t nameChars = WideLength(name, kMaxNameChars + 1);
    if (nameChars == 0 || nameChars > kMaxNameChars || size > kMaxDataBytes)
      return DPNERR_INVALIDPARAM;
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (type) {
      case DPNA_DATATYPE_STRING:
        // Whole wide characters, terminated.
        if (size < 2 || size % 2 || bytes[size - 1] || bytes[size - 2]) return DPNERR_INVALIDPARAM;
        break;
      case DPNA_DATATYPE_STRING_ANSI:
        if (size < 1 || bytes[size - 1]) return DPNERR_INVALIDPARAM;
        break;
      case DPNA_DATATYPE_DWORD:
        if (size != 4) return DPNERR_INVALIDPARAM;
        break;
      case DPNA_DATATYPE_GUID:
        if (size != 16) return DPNERR_INVALIDPARAM;
        break;
      case DPNA_DATATYPE_BINARY: break;
      default: return DPNERR_INVALIDPARAM;
    }
    std::lock_guard lock(mutex_);
    Component c{std::u16string(name, nameChars), type, std::vector<uint8_t>(bytes, bytes + size)};
    for (auto& existing : components_)
      if (existing.name == c.name) {
        existing = std::move(c);  // a component named again is replaced
        return S_OK;
      }
    if (components_.size() >= kMaxComponents) return DPNERR_OUTOFMEMORY;
    components_.push_back(std::move(c));
    return S_OK;
  }

  HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) override {
    if (!name || !size || !type) return DPNERR_INVALIDPOINTER;
    std::u16string wanted = WideFrom(name, kMaxNameChars + 1);
    std::lock_guard lock(mutex_);
    for (const auto& c : components_) {
      if (c.name != wanted) continue;
      *type = c.type;
      DWORD need = static_cast<DWORD>(c.data.size());
      if (!buffer || *size < need) {
        *size = need;
        return DPNERR_BUFFERTOOSMALL;
      }
      if (need) std::memcpy(buffer, c.data.data(), need);
      *size = need;
      return S_OK;
    }
    return DPNERR_DOESNOTEXIST;
  }

  HRESULT Duplicate(IDirectPlay8Address** copy) override {
    if (!copy) return DPNERR_INVALIDPOINTER;
    auto* made = new Address;
    {
      std::lock_guard lock(mutex_);
      made->sp_ = sp_;
      made->components_ = components_;
    }
    *copy = made;
    return S_OK;
  }

 private:
  std::mutex mutex_;
  GUID sp_{};
  std::vector<Component> components_;
};

}  // namespace

IUnknown* CreateAddressObject() { return new Address; }

IDirectPlay8Address* MakeAddress(const std::string& host, uint16_t port) {
  auto* a = new Address;
  a->SetSP(&CLSID_DP8SP_TCPIP);
  std::u16string wide = Widen(host);
  a->AddComponent(u"hostname", wide.c_str(), static_cast<DWORD>(2 * (wide.size() + 1)),
                  DPNA_DATATYPE_STRING);
  DWORD p = port;
  a->AddComponent(u"port", &p, 4, DPNA_DATATYPE_DWORD);
  return a;
}

bool AddressString(IDirectPlay8Address* address, const char* name, std::u16string* value) {
  if (!address) return false;
  std::u16string wname = Widen(name);
  WCHAR buffer[kMaxDataBytes / 2 + 1] = {};
  DWORD size = sizeof buffer - 2, type = 0;
  if (FAILED(address->GetComponentByName(wname.c_str(), buffer, &size, &type))) return false;
  if (type == DPNA_DATATYPE_STRING) {
    *value = WideFrom(buffer, size / 2);
    return true;
  }
  if (type == DPNA_DATATYPE_STRING_ANSI) {
    *value = Widen(std::string(reinterpret_cast<const char*>(buffer),
                               strnlen(reinterpret_cast<const char*>(buffer), size)));
    return true;
  }
  return false;
}

bool AddressDword(IDirectPlay8Address* address, const char* name, DWORD* value) {
  if (!address) return false;
  std::u16string wname = Widen(name);
  DWORD v = 0, size = 4, type = 0;
  if (FAILED(address->GetComponentByName(wname.c_str(), &v, &size, &type)) ||
      type != DPNA_DATATYPE_DWORD)
    return false;
  *value = v;
  return true;
}

}  // namespace dplay
