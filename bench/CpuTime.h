// The process's CPU time, for the benchmarks that report CPU per peer.
#pragma once

#include <sys/resource.h>

// User and system seconds used by this process so far.
inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
