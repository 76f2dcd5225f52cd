// Clock services: a wrapping 32-bit millisecond tick count.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();

}  // namespace platform
