#include "platform/KeyValueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace platform {

namespace {

constexpr size_t kMaxFile = 64 * 1024;

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFile;
  if (ok) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text->size() <= kMaxFile)
      text->append(buffer, size_t(n));
    ok = n == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

bool ReadKeyValueFile(const std::string& path, std::vector<KeyValue>* entries) {
  std::string text;
  if (path.empty() || !ReadSmallFile(path, &text)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries->push_back({Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
  }
  return true;
}

}  // namespace platform
