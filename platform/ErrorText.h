// The system's text for an errno value; unlike strerror, safe on any thread.
#pragma once

#include <cstring>
#include <string>

namespace platform {

inline std::string ErrorText(int error) {
  char buffer[256];
  // The GNU form: returns the text, in buffer or a static one.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace platform
