#include "host/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/RegularFile.h"

namespace flyhost {
namespace {

// File format, one entry a line:
//   [Section]
//   key=value
// Backslash escapes keep every line intact: "\\", "\n" (LF), "\r" (CR), "\0" in
// all names and values; keys also escape '=', '[', ';' and '#' so that a key
// can never pass for a section, a comment or the key/value separator, and a
// blank at either end, which the reader would trim; section names escape ']'.
std::string Escape(const std::string& text, const char* extra, bool ends = false) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (ends && (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size())) {
      out += '\\';
      out += c;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\0') {
      out += "\\0";
    } else if (std::strchr(extra, c)) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// Inverse of Escape. An unknown escape keeps the character after the
// backslash; a lone trailing backslash stays as it is.
std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[++i];
    if (next == 'n')
      out += '\n';
    else if (next == 'r')
      out += '\r';
    else if (next == '0')
      out += '\0';
    else
      out += next;
  }
  return out;
}

const char kKeyExtra[] = "=[;#";
const char kSectionExtra[] = "]";

// The text without its trailing blanks; an escaped blank stays.
std::string TrimEnd(const std::string& text) {
  size_t end = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      end = ++i + 1;
    } else if (text[i] != ' ' && text[i] != '\t') {
      end = i + 1;
    }
  }
  return text.substr(0, end);
}

// Position of the first '=' that is not escaped, npos when none.
size_t FindSeparator(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '=')
      return i;
  }
  return std::string::npos;
}

bool IsBlank(const std::string& line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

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
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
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
  std::lock_guard<std::mutex> lock(mutex_);
  sections_.clear();
  prelude_.clear();
  path_.clear();
  auto fail = [&](const std::string& why) {
    // The file stays untouched: with no path the store lives in memory only,
    // so a later write cannot replace data that could not be read.
    if (error) *error = path + ": " + why;
    return false;
  };

  std::string content, why;
  switch (platform::ReadRegularFile(path, &content, &why)) {  // a FIFO must not block
    case platform::FileRead::kMissing:
      path_ = path;
      return true;
    case platform::FileRead::kFailed:
      return fail(why);
    case platform::FileRead::kRead:
      break;
  }

  Section* current = nullptr;
  std::vector<std::string>* kept = &prelude_;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    // A kept line goes back byte for byte: only one "\r" before the "\n"
    // belongs to the line end, any other is part of the line.
    const std::string raw = content.substr(start, end - start);
    start = end + 1;
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string lineEnd = raw.substr(line.size());
    if (IsBlank(line)) continue;
    size_t first = line.find_first_not_of(" \t");
    std::string text = line.substr(first);
    if (line.find('\0') != std::string::npos || text[0] == ';' || text[0] == '#') {
      kept->push_back(raw);
      continue;
    }

    if (text[0] == '[') {
      // "[name]", then nothing but blanks or a comment; an escaped ']'
      // belongs to the name.
      size_t close = std::string::npos;
      for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
          ++i;
        else if (text[i] == ']') {
          close = i;
          break;
        }
      }
      std::string tail = close == std::string::npos ? std::string() : text.substr(close + 1);
      size_t tailText = tail.find_first_not_of(" \t");
      bool good = close != std::string::npos &&
                  (tailText == std::string::npos || tail[tailText] == ';' || tail[tailText] == '#');
      if (!good) {
        // Keys under a broken header have no section; they are kept with it.
        current = nullptr;
        kept->push_back(raw);
        continue;
      }
      current = &sections_[Unescape(text.substr(1, close - 1))];
      current->headerTail = tail.empty() ? tail : tail + lineEnd;  // a comment as it stood
      kept = &current->kept;
      continue;
    }

    size_t eq = FindSeparator(text);
    if (!current || eq == std::string::npos || eq == 0) {
      kept->push_back(raw);
      continue;
    }
    // "Callsign = x": the key is "Callsign"; "\ k" keeps its escaped blank.
    std::string key = TrimEnd(text.substr(0, eq));
    current->keys[Unescape(key)] = Unescape(text.substr(eq + 1));
  }
  // A link is followed: the file it names is the one to rewrite.
  char resolved[PATH_MAX];
  path_ = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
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
  auto s = sections_.find(section);
  if (s == sections_.end()) return false;
  auto k = s->second.keys.find(key);
  if (k == s->second.keys.end()) return false;
  value = k->second;
  return true;
}

void SettingsStore::WriteInt(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void SettingsStore::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
  if (key.empty()) return;  // an empty key could not be read back from the file
  std::lock_guard<std::mutex> lock(mutex_);
  sections_[section].keys[key] = value;
  if (!Save() && !path_.empty() && !saveFailureShown_) {
    saveFailureShown_ = true;
    std::fprintf(stderr, "flyhost: cannot write the settings file %s; changes are kept "
                         "until flyhost ends\n", path_.c_str());
  }
}

bool SettingsStore::Has(const std::string& section, const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = sections_.find(section);
  return s != sections_.end() && s->second.keys.count(key) != 0;
}

void SettingsStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  sections_.clear();
  prelude_.clear();
}

std::map<std::string, std::map<std::string, std::string>> SettingsStore::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::map<std::string, std::string>> values;
  for (const auto& [name, section] : sections_)
    if (!section.keys.empty()) values[name] = section.keys;
  return values;
}

std::vector<std::string> SettingsStore::KeptLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines = prelude_;
  for (const auto& [name, section] : sections_)
    lines.insert(lines.end(), section.kept.begin(), section.kept.end());
  return lines;
}

// Caller holds mutex_. The new content goes to a temporary file in the same
// folder, reaches the disk, and only then replaces the old file, so a crash
// leaves either the old or the new file whole.
bool SettingsStore::Save() const {
  if (path_.empty()) return false;
  std::string content;
  for (const std::string& line : prelude_) content += line + '\n';
  for (const auto& [name, section] : sections_) {
    if (section.keys.empty() && section.kept.empty()) continue;
    content += '[' + Escape(name, kSectionExtra) + ']' + section.headerTail + '\n';
    for (const auto& [key, value] : section.keys)
      content += Escape(key, kKeyExtra, true) + '=' + Escape(value, "") + '\n';
    for (const std::string& line : section.kept) content += line + '\n';
  }

  std::string folder = Folder(path_);
  if (!MakeFolders(folder)) return false;
  std::vector<char> temp(path_.begin(), path_.end());
  const char suffix[] = ".tmp.XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the NUL
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // Keep the mode of the file being replaced; a new file is private.
  struct stat st;
  if (stat(path_.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  bool ok = WriteAll(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.data(), path_.c_str()) != 0) {
    unlink(temp.data());
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);  // make the rename itself durable
    close(dir);
  }
  return true;
}

}  // namespace flyhost
