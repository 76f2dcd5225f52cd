// Clock services: a wrapping 32-bit millisecond tick count, the local time
// of day and the calendar time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
// Replaces the tick count (null: the real one again), so that what depends on
// the spacing of events can be checked at chosen times.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

struct TimeOfDay {
  int hour, minute, second;
};
// The computer's local time of day.
TimeOfDay LocalTimeOfDay();
// Replaces the computer's clock (null: the real one again), so that what
// depends on the time of day can be checked at a fixed time.
using TimeOfDaySource = TimeOfDay (*)();
void SetTimeOfDaySource(TimeOfDaySource source);

// The calendar date and time of t in UTC and in local time (gmtime_r and
// localtime_r, or their Windows forms).
std::tm UtcCalendar(std::time_t t);
std::tm LocalCalendar(std::time_t t);

// The calendar time, as std::time gives it.
std::time_t Now();
// Replaces the calendar clock (null: the real one again), so that what
// stamps a file with the date can be checked at a fixed moment.
using NowSource = std::time_t (*)();
void SetNowSource(NowSource source);

}  // namespace platform
