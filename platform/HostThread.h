// "Host thread only" as a check: debug builds (CORVA_DEBUG_CHECKS) stop when
// such code runs on another thread than the one that started the plug-in.
// Not assert(): ucommon's headers define NDEBUG.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

inline std::thread::id& HostThreadId() {
  static std::thread::id id;
  return id;
}

// Called by DLLInit: the thread that runs the entry points from now on.
inline void MarkHostThread() { HostThreadId() = std::this_thread::get_id(); }

inline void AssertHostThread() {
#ifdef CORVA_DEBUG_CHECKS
  std::thread::id host = HostThreadId();
  if (host != std::thread::id() && host != std::this_thread::get_id()) {
    std::fputs("AssertHostThread: host-thread-only code ran on another thread\n", stderr);
    std::abort();
  }
#endif
}

}  // namespace platform
