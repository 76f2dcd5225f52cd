// flyhost's settings store: sections of named integer and text values, kept
// in an INI-style file (its text: host/SettingsFormat.h) that is rewritten
// (atomically) at every write.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/SettingsFormat.h"

namespace flyhost {

class SettingsStore {
 public:
  // A missing file is an empty store. A line that is not a setting is kept
  // as it stands and written back with the next write. A link to the file is
  // followed, so the file it names is the one rewritten.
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

  // Every value by section and key, and the lines kept as they were (without
  // their "\n"), in the order a write puts them into the file.
  std::map<std::string, std::map<std::string, std::string>> Values() const;
  std::vector<std::string> KeptLines() const;
  // Every section and key there is or that was asked for, for completion.
  std::map<std::string, std::set<std::string>> Names() const;

 private:
  bool Save() const;

  mutable std::mutex mutex_;
  std::string path_;
  SettingsEntries entries_;  // the file's text as read: host/SettingsFormat.h
  bool saveFailureShown_ = false;
  // Names read while absent: the plug-in's keys before it wrote any.
  mutable std::map<std::string, std::set<std::string>> asked_;
  mutable size_t askedCount_ = 0;
};

}  // namespace flyhost
