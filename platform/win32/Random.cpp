#include "platform/Random.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

namespace platform {

void RandomBytes(unsigned char* buffer, size_t size) {
  if (BCryptGenRandom(nullptr, buffer, ULONG(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    std::abort();
}

bool SameBytes(const void* a, const void* b, size_t size) {
  const volatile unsigned char* x = static_cast<const unsigned char*>(a);
  const volatile unsigned char* y = static_cast<const unsigned char*>(b);
  unsigned char differ = 0;
  for (size_t i = 0; i < size; ++i) differ |= x[i] ^ y[i];
  return differ == 0;
}

}  // namespace platform
