#include "host/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/RegularFile.h"

namespace flyhost {
namespace {

// A settings file holds a few dozen keys, a few KB; each write rewrites it
// whole.
constexpr size_t kMaxSettingsBytes = 4 << 20;

// Leading decimal number of a text, saturated to the 32-bit range.
int32_t LeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return int32_t(value);
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = Folder(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
#ifdef _WIN32
  return mkdir(folder.c_str()) == 0 || errno == EEXIST;
#else
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
#endif
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    auto n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool SettingsStore::Load(const std::string& path, std::string* error) {
  Flush();  // the file as the last write left it
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = SettingsEntries{};
  path_.clear();
  auto fail = [&](const std::string& why) {
    // The file stays untouched: with no path the store lives in memory only,
    // so a later write cannot replace data that could not be read.
    if (error) *error = path + ": " + why;
    return false;
  };

  std::string content, why;
  // A FIFO must not block, a giant must not be read (and rewritten) whole.
  switch (platform::ReadRegularFile(path, &content, &why, kMaxSettingsBytes)) {
    case platform::FileRead::kMissing: path_ = path; return true;
    case platform::FileRead::kFailed: return fail(why);
    case platform::FileRead::kRead: break;
  }

  entries_ = ParseSettings(content);
  // A link is followed: the file it names is the one to rewrite.
#ifdef _WIN32
  char resolved[MAX_PATH];
  path_ = _fullpath(resolved, path.c_str(), sizeof resolved) ? std::string(resolved) : path;
#else
  char resolved[PATH_MAX];
  path_ = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
#endif
  return true;
}

bool SettingsStore::ReadInt(const std::string& section, const std::string& key,
                            int32_t& value) const {
  std::string text;
  if (!ReadString(section, key, text)) return false;
  value = LeadingInt(text);
  return true;
}

bool SettingsStore::ReadString(const std::string& section, const std::string& key,
                               std::string& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = entries_.sections.find(section);
  if (s != entries_.sections.end()) {
    auto k = s->second.keys.find(key);
    if (k != s->second.keys.end()) {
      value = k->second;
      return true;
    }
  }
  constexpr size_t kAskedNames = 512;  // a plug-in reads a few dozen
  if (askedCount_ < kAskedNames && asked_[section].insert(key).second) ++askedCount_;
  return false;
}

void SettingsStore::WriteInt(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void SettingsStore::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
  if (key.empty()) return;  // an empty key could not be read back from the file
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.sections[section].keys[key] = value;
  Save();
}

bool SettingsStore::Has(const std::string& section, const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = entries_.sections.find(section);
  return s != entries_.sections.end() && s->second.keys.count(key) != 0;
}

void SettingsStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = SettingsEntries{};
  asked_.clear();
  askedCount_ = 0;
}

std::map<std::string, std::map<std::string, std::string>> SettingsStore::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::map<std::string, std::string>> values;
  for (const auto& [name, section] : entries_.sections)
    if (!section.keys.empty()) values[name] = section.keys;
  return values;
}

std::map<std::string, std::set<std::string>> SettingsStore::Names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto names = asked_;
  for (const auto& [name, section] : entries_.sections)
    for (const auto& [key, value] : section.keys) names[name].insert(key);
  return names;
}

std::vector<std::string> SettingsStore::KeptLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines = entries_.prelude;
  for (const auto& [name, section] : entries_.sections)
    lines.insert(lines.end(), section.kept.begin(), section.kept.end());
  return lines;
}

namespace {

// The new content goes to a temporary file in the same folder and then
// replaces the old file in one rename, so a crash of flyhost leaves either
// the old or the new file whole. No fsync, and not on the caller's thread:
// the plug-in writes its settings on the host thread, and a simulator's
// settings file does not hold the frame for the disk. Under a busy disk each
// fsync took up to 1.2 s, and the rename alone 0.3-1.3 s (ext4 starts
// writing the new file and frees the old one's blocks within it).
bool SaveFile(const std::string& path, const std::string& content) {
  if (path.empty()) return false;
  std::string folder = Folder(path);
  if (!MakeFolders(folder)) return false;
#ifdef _WIN32
  // The new file beside the old, then put in its place in one move.
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = close(fd) == 0 && ok;
  if (!ok || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    unlink(temp.c_str());
    return false;
  }
  return true;
#else
  std::vector<char> temp(path.begin(), path.end());
  const char suffix[] = ".tmp.XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the NUL
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // Keep the mode of the file being replaced; a new file is private.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  bool ok = WriteAll(fd, content);
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.data(), path.c_str()) != 0) {
    unlink(temp.data());
    return false;
  }
  return true;
#endif
}

}  // namespace

SettingsStore::~SettingsStore() {
  {
    std::lock_guard<std::mutex> lock(saveMutex_);
    stopWriter_ = true;
  }
  saveWake_.notify_one();
  if (writer_.joinable()) writer_.join();  // it writes what is handed over first
}

void SettingsStore::Save() {
  if (path_.empty()) return;
  std::string content = FormatSettings(entries_);
  {
    std::lock_guard<std::mutex> lock(saveMutex_);
    savePath_ = path_;
    saveText_ = std::move(content);  // a newer text replaces one not yet written
    ++handed_;
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteFiles(); });
  }
  saveWake_.notify_one();
}

void SettingsStore::WriteFiles() {
  std::unique_lock<std::mutex> lock(saveMutex_);
  for (;;) {
    saveWake_.wait(lock, [&] { return stopWriter_ || written_ < handed_; });
    if (written_ == handed_) return;  // asked to stop, nothing left
    const uint64_t handed = handed_;
    const std::string path = savePath_, content = std::move(saveText_);
    lock.unlock();
    const bool ok = SaveFile(path, content);
    lock.lock();
    written_ = handed;
    lastSaveOk_ = ok;
    if (!ok && !saveFailureShown_) {
      saveFailureShown_ = true;
      std::fprintf(stderr,
                   "flyhost: cannot write the settings file %s; changes are kept "
                   "until flyhost ends\n",
                   path.c_str());
    }
    savedWake_.notify_all();
  }
}

bool SettingsStore::Flush(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(saveMutex_);
  auto done = [&] { return written_ == handed_; };
  if (wait == std::chrono::milliseconds::max())
    savedWake_.wait(lock, done);
  else if (!savedWake_.wait_for(lock, wait, done))
    return false;
  return lastSaveOk_;
}

}  // namespace flyhost
