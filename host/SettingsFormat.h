// The settings file's text, one entry a line:
//   [Section]
//   key=value
// Lines that are not entries (comments, garbage, keys under a broken header)
// are kept as they were and written back after the keys of the section they
// followed, so that no rewrite ever drops them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace flyhost {

struct SettingsSection {
  std::map<std::string, std::string> keys;
  std::string headerTail;         // what followed "]" (a comment), as it stood
  std::vector<std::string> kept;  // lines kept byte for byte, "\r" included
};

struct SettingsEntries {
  std::vector<std::string> prelude;  // kept lines before the first section
  std::map<std::string, SettingsSection> sections;
};

// Text to entries. Nothing is refused: a line that is not an entry is kept.
SettingsEntries ParseSettings(const std::string& content);
// Entries to text, as a rewrite puts them into the file; sections with
// nothing in them are left out.
std::string FormatSettings(const SettingsEntries& entries);

}  // namespace flyhost
