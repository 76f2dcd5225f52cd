// The words of flyhost's command language. One command a line; blanks
// separate tokens; "quoted strings" keep blanks (\" and \\ inside); a token
// starting with # ends the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flyhost {

struct Token {
  std::string text;
  bool quoted = false;
};

// False (and why in error) for an unterminated quote.
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error);

// A four-character code from its text, e.g. "cvMN"; false unless exactly 4.
bool ParseCode(const std::string& text, uint32_t* code);
std::string CodeText(uint32_t code);

}  // namespace flyhost
