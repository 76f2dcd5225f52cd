// The machine's floor for an idle simulator: a loop that does nothing but
// wake at a steady rate, as flyhost's frame loop does with no work at all.
// bench/flyhost_idle.sh runs it beside an idle flyhost.
//
// usage: FrameSleeper [--rate 30] [--relative]
//   --relative  each sleep is the time left to the next frame (a clock read
//               and a relative sleep, std::this_thread::sleep_until); by
//               default the thread sleeps until the frame's absolute time
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  double rate = 30;
  bool relative = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
      rate = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--relative") == 0)
      relative = true;
    else
      return 2;
  }
  if (rate < 0.1 || rate > 1000) return 2;
  const long periodNs = long(1e9 / rate);
  if (relative) {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      next += std::chrono::nanoseconds(periodNs);
      std::this_thread::sleep_until(next);
    }
  }
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
}
