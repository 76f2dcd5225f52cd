#include "platform/Random.h"

#include <sodium.h>

#include <cstdlib>

namespace platform {

void RandomBytes(unsigned char* buffer, size_t size) {
  if (sodium_init() < 0) std::abort();
  randombytes_buf(buffer, size);
}

bool SameBytes(const void* a, const void* b, size_t size) { return sodium_memcmp(a, b, size) == 0; }

}  // namespace platform
