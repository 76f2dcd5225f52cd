// Texts without control characters: in a protocol line a CR or LF would end
// the line early and send the rest as a line of its own.
#pragma once

#include <string>

inline bool IsControlCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

inline std::string WithoutControlCharacters(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsControlCharacter(c)) out += c;
  return out;
}
