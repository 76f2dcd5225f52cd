// Secrets made and compared: the system's strong random numbers and a
// comparison whose time does not depend on where the bytes differ.
#pragma once

#include <cstddef>

namespace platform {

// Fills the buffer; stops the process when the system has no randomness
// (nothing that needs a secret can go on without one).
void RandomBytes(unsigned char* buffer, size_t size);
// True when the two buffers hold the same bytes.
bool SameBytes(const void* a, const void* b, size_t size);

}  // namespace platform
