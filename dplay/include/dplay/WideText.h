// Two-byte wide text as the DirectPlay records carry it.
#pragma once

#include <string>

#include "dplay/ComBase.h"

namespace dplay {

// Characters before the terminator, at most max.
DPLAY_API size_t WideLength(const WCHAR* text, size_t max = 4096);
DPLAY_API std::u16string WideFrom(const WCHAR* text, size_t max = 4096);
// ASCII/Latin-1 both ways; other characters become '?'.
DPLAY_API std::u16string Widen(const std::string& text);
DPLAY_API std::string Narrow(const std::u16string& text);

}  // namespace dplay
