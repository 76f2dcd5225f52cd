// The system's text for an errno value; unlike strerror, safe on any thread.
#pragma once

#include <cstring>
#include <string>

namespace platform {

inline std::string ErrorText(int error) {
  char buffer[256];
#ifdef _WIN32
  if (strerror_s(buffer, sizeof buffer, error) != 0) return "error " + std::to_string(error);
  return buffer;
#else
  // The GNU form: returns the text, in buffer or a static one.
  return strerror_r(error, buffer, sizeof buffer);
#endif
}

}  // namespace platform
