// What Tab offers on flyhost's console, and which typed lines its history
// keeps. Safe from any thread: it reads the windows and settings through
// their snapshots.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace flyhost {

struct Completion {
  size_t start = 0;                     // where the word being completed begins
  std::vector<std::string> candidates;  // whole words, quoted when they hold a blank
};

// The words that may stand where the cursor is, for the line up to it: a
// command name; then what the command's table row says its words name (an
// open window, that window's controls, menus and items, a list's cell texts,
// a setting's section and key, a check of expect).
Completion CompleteLine(const std::string& beforeCursor);

// The longest start all candidates share.
std::string CommonStart(const std::vector<std::string>& candidates);

// False for a line that would keep a secret in the history file: typing into
// a password field (or a field of a window that is not open, which may be
// one), or writing a setting whose name says password. Asked before the line
// runs.
bool KeptInHistory(const std::string& line);

}  // namespace flyhost
