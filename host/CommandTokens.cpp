/*
 * Splits a command line into words, noting which were quoted, and converts four-character codes to
 * numbers, first character in the highest byte, and back. CodeText gives a decimal number for a
 * code with a character outside printable ASCII.
 */
#include "host/CommandTokens.h"

#include "hostapi/HostTable.h"

namespace flyhost {

bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
  tokens->clear();
  size_t i = 0, n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (true) {
    while (i < n && blank(line[i])) ++i;
    // A # counts only where a token would begin: a#b stays one word.
    if (i >= n || line[i] == '#') return true;
    Token token;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Before any other character a backslash is kept as it is, so "a\b" holds three
        // characters.
        if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        token.text += c;
      }
      if (!closed) {
        if (error) *error = "unterminated quoted string";
        // The tokens read before the fault are still in the vector.
        return false;
      }
      if (i < n && !blank(line[i])) {
        if (error) *error = "a quoted string must be followed by a blank";
        return false;
      }
    } else {
      while (i < n && !blank(line[i])) token.text += line[i++];
    }
    tokens->push_back(std::move(token));
  }
}

bool ParseCode(const std::string& text, uint32_t* code) {
  if (text.size() != 4) return false;
  *code = (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
          (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
  return true;
}

std::string CodeText(uint32_t code) {
  char text[5];
  FourCCText(code, text);
  for (int i = 0; i < 4; ++i)
    if (uint8_t(text[i]) < 32 || uint8_t(text[i]) > 126) return std::to_string(code);
  return text;
}

}  // namespace flyhost
