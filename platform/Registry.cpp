/*
 * Looks a key up by rereading the file on each call and scanning its entries in order, so edits
 * count from the next lookup.
 */
#include "platform/Registry.h"

#include <cctype>
#include <vector>

#include "platform/ConfigFolder.h"
#include "platform/KeyValueFile.h"

namespace platform {

namespace {
bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // tolower needs the cast: a negative char is undefined there.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

std::string RegistryPath() {
  std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/registry";
}

bool ReadRegistryDefault(const std::string& key, size_t maxBytes, std::string* value,
                         std::string* why) {
  std::vector<KeyValue> entries;
  if (!ReadKeyValueFile(RegistryPath(), &entries, why)) return false;
  for (const KeyValue& entry : entries) {
    if (!SameKey(entry.key, key)) continue;
    // The first match decides, even when refused: with maxBytes 260, 259 characters fit and 260 do
    // not.
    if (entry.value.size() + 1 > maxBytes) return false;
    *value = entry.value;
    return true;
  }
  return false;
}

}  // namespace platform
