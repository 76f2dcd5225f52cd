// Upper-casing a std::string the C library's way, byte by byte.
#pragma once

#include <cctype>
#include <string>

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
