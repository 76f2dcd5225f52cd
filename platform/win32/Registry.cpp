// The voice programs' paths from the system's registry.
#include "platform/Registry.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {
struct Root {
  const char* name;
  HKEY key;
};
const Root kRoots[] = {{"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
                       {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
                       {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT}};
}  // namespace

std::string RegistryPath() { return "the registry"; }

bool ReadRegistryDefault(const std::string& key, size_t maxBytes, std::string* value,
                         std::string* why) {
  for (const Root& root : kRoots) {
    size_t n = std::char_traits<char>::length(root.name);
    if (key.size() <= n || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, key.c_str(), int(n),
                                          root.name, int(n)) != CSTR_EQUAL)
      continue;
    HKEY opened;
    if (RegOpenKeyExA(root.key, key.c_str() + n, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
      return false;
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExA(opened, nullptr, nullptr, &type, nullptr, &size);
    bool ok = r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size <= maxBytes;
    std::vector<char> data(size + 1, 0);
    if (ok)
      ok = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                            &size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    if (!ok) return false;
    std::string text(data.data());  // up to the terminator, which size counts
    if (text.size() + 1 > maxBytes) return false;
    *value = text;
    return true;
  }
  if (why) *why = "not a key of HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT";
  return false;
}

}  // namespace platform
