#include "plugin/Settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/DataProtect.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"

namespace {
// Room for the protected form of any password the window can hold.
constexpr int kStoredPasswordCapacity = 512;
}  // namespace

void ReadSettingInt(const char* key, int32_t& value) {
  HostReadSettingInt(kSettingsSection, key, &value);
}

void ReadSettingText(const char* key, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  HostReadSettingString(kSettingsSection, key, buffer, capacity);
}

void WriteSettingInt(const char* key, int32_t value) {
  HostWriteSettingInt(kSettingsSection, key, &value);
}

void WriteSettingText(const char* key, const char* text) {
  HostWriteSettingString(kSettingsSection, key, text);
}

void ReadPasswordSetting(char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  char stored[kStoredPasswordCapacity] = {};
  if (!HostReadSettingString(kSettingsSection, kKeyPassword, stored, kStoredPasswordCapacity))
    return;
  std::string plain, why;
  if (!platform::IsProtectedSecret(stored)) {
    plain = stored;
  } else if (!platform::UnprotectSecret(stored, plain, &why)) {
    plain.clear();
    ShowMessageOnce("The stored password cannot be opened (" + why + "): please type it again.");
  }
  size_t n = std::min(plain.size(), size_t(capacity - 1));
  std::memcpy(buffer, plain.data(), n);
  buffer[n] = 0;
  std::fill(plain.begin(), plain.end(), '\0');
  std::memset(stored, 0, sizeof stored);
}

bool WritePasswordSetting(const char* plain, std::string* why) {
  if (!plain) return false;
  // Nothing to hide: no key is made for it (making one waits for the disk,
  // on the host thread, at a pilot's first connect).
  if (!*plain) {
    HostWriteSettingString(kSettingsSection, kKeyPassword, "");
    return true;
  }
  std::string stored;
  // Without protection the plain text must not reach the store: the old
  // value stays and the caller tells the pilot.
  if (!platform::ProtectSecret(plain, stored, why)) return false;
  if (stored.size() >= size_t(kStoredPasswordCapacity)) {  // could not be read back
    if (why) *why = "the password is too long to be stored";
    return false;
  }
  HostWriteSettingString(kSettingsSection, kKeyPassword, stored.c_str());
  return true;
}
