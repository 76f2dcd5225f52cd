// The pilot's own servers: the file "servers" of the user's configuration
// folder, one server a line (a host name or address, optionally ":port"),
// blanks around it dropped, empty lines and lines starting with "#" skipped.
// The connect window lists them after the servers of its window file.
#pragma once

#include <string>
#include <vector>

// At most this many servers are taken from the file.
constexpr size_t kMaxListedServers = 64;

struct ServerListFile {
  std::vector<std::string> servers;
  // One line per line or file refused, e.g. "servers line 3: ... too long".
  std::vector<std::string> problems;
};

// Parses the file's text; longest is the longest server address kept.
ServerListFile ParseServerList(const std::string& text, size_t longest);
// The file of the configuration folder; a missing file is no problem.
ServerListFile ReadServerList(size_t longest);
