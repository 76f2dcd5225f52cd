/*
 * Reads the host name and port of a DirectPlay address as one narrow text, and converts characters
 * between the narrow and wide forms, with null input giving empty text.
 */
#include "p2p/AddressText.h"

#include <cstdio>

#include "dplay/WideText.h"

std::string AddressText(IDirectPlay8Address* address) {
  if (!address) return "";
  WCHAR host[128] = {};
  // The size leaves out the last character of the zeroed buffer, so a name of up to 127 characters
  // still ends in a terminator.
  DWORD size = sizeof host - sizeof(WCHAR), type = 0;
  if (FAILED(address->GetComponentByName(u"hostname", host, &size, &type)) ||
      type != DPNA_DATATYPE_STRING)
    return "";
  DWORD port = 0;
  size = sizeof port;
  if (FAILED(address->GetComponentByName(u"port", &port, &size, &type)) ||
      type != DPNA_DATATYPE_DWORD)
    return "";
  char text[128];
  std::snprintf(text, sizeof text, "%s:%d", ToNarrow(host, 127).c_str(), int(port));
  return text;
}

void ToWide(const char* text, WCHAR* out, size_t capacity) {
  if (!capacity) return;
  size_t i = 0;
  // The test i + 1 < capacity keeps a place for the terminator: a capacity of 15 takes 14
  // characters.
  for (; text && text[i] && i + 1 < capacity; ++i)
    out[i] = WCHAR(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

std::string ToNarrow(const WCHAR* text, size_t max) {
  if (!text) return "";
  return dplay::Narrow(dplay::WideFrom(text, max));
}
