// flyhost's settings store: sections of named integer and text values, kept
// in an INI-style file that is rewritten (atomically) at every write.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace flyhost {

class SettingsStore {
 public:
  // A missing file is an empty store. A garbled line is skipped; the file is
  // never rewritten until the next write.
  bool Load(const std::string& path, std::string* error = nullptr);
  const std::string& Path() const { return path_; }

  // Absent keys answer false and leave the value alone. An integer read of
  // a text value takes its leading decimal number (0 when none).
  bool ReadInt(const std::string& section, const std::string& key, int32_t& value) const;
  bool ReadString(const std::string& section, const std::string& key, std::string& value) const;
  void WriteInt(const std::string& section, const std::string& key, int32_t value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool Has(const std::string& section, const std::string& key) const;
  void Clear();  // forget everything in memory (the file stays)

 private:
  bool Save() const;

  mutable std::mutex mutex_;
  std::string path_;
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace flyhost
