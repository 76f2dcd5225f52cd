#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace platform {

namespace {
std::atomic<TimeOfDaySource> g_timeOfDaySource{nullptr};
std::atomic<TickSource> g_tickSource{nullptr};
std::atomic<NowSource> g_nowSource{nullptr};
}  // namespace

void SetTickSource(TickSource source) { g_tickSource = source; }

uint32_t GetTickCount() {
  if (TickSource source = g_tickSource.load()) return source();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Keeps the low 32 bits: 4294967301 ms becomes 5, so intervals come out right only as unsigned
  // 32-bit differences.
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TimeOfDay LocalTimeOfDay() {
  if (TimeOfDaySource source = g_timeOfDaySource.load()) return source();
  std::tm tm = LocalCalendar(std::time(nullptr));
  return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::tm UtcCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return tm;
}

std::tm LocalCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

void SetTimeOfDaySource(TimeOfDaySource source) { g_timeOfDaySource = source; }

std::time_t Now() {
  if (NowSource source = g_nowSource.load()) return source();
  return std::time(nullptr);
}

void SetNowSource(NowSource source) { g_nowSource = source; }

}  // namespace platform
