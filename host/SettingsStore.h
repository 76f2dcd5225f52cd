// flyhost's settings store: sections of named integer and text values, kept
// in an INI-style file (its text: host/SettingsFormat.h) that is rewritten
// (atomically) after every write, by a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/SettingsFormat.h"

namespace flyhost {

class SettingsStore {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();  // writes what is still to be written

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
  // Waits until every write so far is in the file, at most `wait`; false
  // when the time ran out or the last save failed.
  bool Flush(std::chrono::milliseconds wait = std::chrono::milliseconds::max());

  // Every value by section and key, and the lines kept as they were (without
  // their "\n"), in the order a write puts them into the file.
  std::map<std::string, std::map<std::string, std::string>> Values() const;
  std::vector<std::string> KeptLines() const;
  // Every section and key there is or that was asked for, for completion.
  std::map<std::string, std::set<std::string>> Names() const;

 private:
  // Hands the file's new text to the writer; caller holds mutex_.
  void Save();
  void WriteFiles();

  mutable std::mutex mutex_;
  std::string path_;
  SettingsEntries entries_;  // the file's text as read: host/SettingsFormat.h
  // The writer's: the newest text and its path, and how many were handed
  // over and written. Taken after mutex_, never before.
  std::mutex saveMutex_;
  std::condition_variable saveWake_, savedWake_;
  std::string savePath_, saveText_;
  uint64_t handed_ = 0, written_ = 0;
  bool lastSaveOk_ = true;
  bool saveFailureShown_ = false;
  bool stopWriter_ = false;
  std::thread writer_;
  // Names read while absent: the plug-in's keys before it wrote any.
  mutable std::map<std::string, std::set<std::string>> asked_;
  mutable size_t askedCount_ = 0;
};

}  // namespace flyhost
