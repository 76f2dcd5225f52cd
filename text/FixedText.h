// Copying into the fixed text fields of records: always cut to fit and
// always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

inline void CopyField(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(field, text, n);
  field[n] = 0;
}

inline void CopyField(char* field, size_t size, const std::string& text) {
  CopyField(field, size, text.c_str());
}

template <size_t N>
inline void CopyField(char (&field)[N], const char* text) {
  CopyField(field, N, text);
}
