// Two-byte wide text as the DirectPlay records carry it.
#pragma once

#include <string>

#include "dplay/ComBase.h"

namespace dplay {

// Characters before the terminator, at most max.
size_t WideLength(const WCHAR* text, size_t max = 4096);
std::u16string WideFrom(const WCHAR* text, size_t max = 4096);
// ASCII/Latin-1 both ways; other characters become '?'.
std::u16string Widen(const std::string& text);
std::string Narrow(const std::u16string& text);

}  // namespace dplay
