// Texts the pilot typed, made safe for one field of a protocol line.
#pragma once

#include <string>

// A line break would end the line early and send the rest as a line of its
// own: it is dropped.
inline std::string DropLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// A ":" would shift every later field of the line: it becomes a blank.
inline std::string PlanField(const std::string& text) {
  std::string out = DropLineBreaks(text);
  for (char& c : out)
    if (c == ':') c = ' ';
  return out;
}
