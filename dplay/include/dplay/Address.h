// Helpers over IDirectPlay8Address for the substitute's own use.
#pragma once

#include <cstdint>
#include <string>

#include "dplay/DPlay8.h"

namespace dplay {

// A new TCP/IP address with "hostname" (IPv4 text) and "port", or null.
DPLAY_API IDirectPlay8Address* MakeAddress(const std::string& host, uint16_t port);

// Components read back; false when missing or of another type.
DPLAY_API bool AddressString(IDirectPlay8Address* address, const char* name, std::u16string* value);
DPLAY_API bool AddressDword(IDirectPlay8Address* address, const char* name, DWORD* value);

}  // namespace dplay
