// Texts the pilot typed, made safe for one field of a protocol line.
#pragma once

#include <string>

#include "text/ControlCharacters.h"

// A ":" would shift every later field of the line: it becomes a blank.
inline std::string PlanField(const std::string& text) {
  std::string out = WithoutControlCharacters(text);
  for (char& c : out)
    if (c == ':') c = ' ';
  return out;
}
