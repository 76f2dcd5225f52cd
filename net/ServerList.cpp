#include "net/ServerList.h"

#include "platform/ConfigFolder.h"
#include "platform/RegularFile.h"

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A server goes into the login's address and a history line: no blanks or
// control characters, which no host name has.
bool Plain(const std::string& server) {
  for (char c : server)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

}  // namespace

ServerListFile ParseServerList(const std::string& text, size_t longest) {
  ServerListFile list;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "servers line " + std::to_string(number) + ": ";
    if (line.size() > longest) {
      list.problems.push_back(where + "too long (at most " + std::to_string(longest) +
                              " characters), not listed");
    } else if (!Plain(line)) {
      list.problems.push_back(where + "a server has no blanks or control characters, not listed");
    } else if (list.servers.size() >= kMaxListedServers) {
      list.problems.push_back(where + "more than " + std::to_string(kMaxListedServers) +
                              " servers, the rest not listed");
      break;
    } else {
      list.servers.push_back(line);
    }
  }
  return list;
}

ServerListFile ReadServerList(size_t longest) {
  const std::string folder = platform::ConfigFolder();
  if (folder.empty()) return {};
  std::string text, why;
  switch (platform::ReadRegularFile(folder + "/servers", &text, &why, kMaxFileBytes)) {
    case platform::FileRead::kMissing: return {};
    case platform::FileRead::kFailed: {
      ServerListFile refused;
      refused.problems.push_back("servers file not read (" + why + ")");
      return refused;
    }
    case platform::FileRead::kRead: break;
  }
  return ParseServerList(text, longest);
}
