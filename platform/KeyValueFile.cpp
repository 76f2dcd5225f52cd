/*
 * Loads the file whole, then splits it line by line, so a failed read adds no entries.
 */
#include "platform/KeyValueFile.h"

#include <sstream>

#include "platform/RegularFile.h"

namespace platform {

namespace {

constexpr size_t kMaxFile = 64 * 1024;

std::string Trim(const std::string& text) {
  // Dropping "\r" lets files with CRLF line ends give the same values.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

bool ReadKeyValueFile(const std::string& path, std::vector<KeyValue>* entries, std::string* why) {
  if (why) why->clear();
  if (path.empty()) return false;
  std::string text, reason;
  FileRead read = ReadRegularFile(path, &text, &reason, kMaxFile);
  if (read == FileRead::kFailed && why) *why = path + ": " + reason;
  if (read != FileRead::kRead) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first column counts: " # a = b" is an entry with key "# a".
    if (!line.empty() && line[0] == '#') continue;
    // The first "=" splits, so "a = b=c" gives "a" and "b=c".
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries->push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
  }
  return true;
}

}  // namespace platform
