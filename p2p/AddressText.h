// Helpers between the plug-in's narrow texts and DirectPlay's wide ones.
#pragma once

#include <string>

#include "dplay/DPlay8.h"

// "%s:%d" over the address's "hostname" and "port", at most 127 characters;
// empty when a component cannot be read.
std::string AddressText(IDirectPlay8Address* address);
// Narrow text into a wide buffer of capacity characters (terminator included).
void ToWide(const char* text, WCHAR* out, size_t capacity);
// Wide text, at most max characters, as narrow text.
std::string ToNarrow(const WCHAR* text, size_t max);
