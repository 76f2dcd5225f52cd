// Host operations on the settings store.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/Host.h"
#include "host/HostApi.h"

namespace flyhost {
namespace api {

// An absent key leaves *value alone; the caller presets its default there.
int32_t ReadSettingInt(const char* section, const char* key, int32_t* value) {
  if (!section || !key || !value) return 0;
  int32_t found = 0;
  if (!Host::Get().settings.ReadInt(section, key, found)) return 0;
  *value = found;
  return 1;
}

// Copies at most capacity - 1 characters and the NUL; an absent key leaves
// the buffer alone.
int32_t ReadSettingString(const char* section, const char* key, char* buffer, int32_t capacity) {
  if (!section || !key || !buffer || capacity <= 0) return 0;
  std::string text;
  if (!Host::Get().settings.ReadString(section, key, text)) return 0;
  size_t n = std::min(text.size(), size_t(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return 1;
}

void WriteSettingInt(const char* section, const char* key, const int32_t* value) {
  if (!section || !key || !value) return;
  Host::Get().settings.WriteInt(section, key, *value);
}

void WriteSettingString(const char* section, const char* key, const char* text) {
  if (!section || !key || !text) return;
  Host::Get().settings.WriteString(section, key, text);
}

}  // namespace api
}  // namespace flyhost
