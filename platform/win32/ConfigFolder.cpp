#include "platform/ConfigFolder.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

namespace {
// %APPDATA%\CorvaLink (roaming: settings), %LOCALAPPDATA%\CorvaLink for what
// can be made again; empty when the variable is not an absolute path.
std::string UserFolder(const char* variable, const char* under = "") {
  char value[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableA(variable, value, sizeof value);
  if (n == 0 || n >= sizeof value) return "";
  std::string base = value;
  bool absolute = base.size() > 2 && base[1] == ':' && (base[2] == '\\' || base[2] == '/');
  bool unc = base.rfind("\\\\", 0) == 0;
  if (!absolute && !unc) return "";
  return base + "\\CorvaLink" + under;
}
}  // namespace

std::string ConfigFolder() { return UserFolder("APPDATA"); }

std::string CacheFolder() { return UserFolder("LOCALAPPDATA", "\\Cache"); }

std::string StateFolder() { return UserFolder("LOCALAPPDATA"); }

}  // namespace platform
