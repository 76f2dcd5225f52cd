#include "host/SettingsFormat.h"

#include <cstring>

namespace flyhost {
namespace {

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

}  // namespace

SettingsEntries ParseSettings(const std::string& content) {
  SettingsEntries entries;
  SettingsSection* current = nullptr;
  std::vector<std::string>* kept = &entries.prelude;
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
      current = &entries.sections[Unescape(text.substr(1, close - 1))];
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
  return entries;
}

std::string FormatSettings(const SettingsEntries& entries) {
  std::string content;
  for (const std::string& line : entries.prelude) content += line + '\n';
  for (const auto& [name, section] : entries.sections) {
    if (section.keys.empty() && section.kept.empty()) continue;
    content += '[' + Escape(name, kSectionExtra) + ']' + section.headerTail + '\n';
    for (const auto& [key, value] : section.keys)
      content += Escape(key, kKeyExtra, true) + '=' + Escape(value, "") + '\n';
    for (const std::string& line : section.kept) content += line + '\n';
  }
  return content;
}

}  // namespace flyhost
