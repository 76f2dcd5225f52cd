#include "dplay/WideText.h"

namespace dplay {

size_t WideLength(const WCHAR* text, size_t max) {
  if (!text) return 0;
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

std::u16string WideFrom(const WCHAR* text, size_t max) {
  return text ? std::u16string(text, WideLength(text, max)) : std::u16string();
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(c);
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace dplay
