// The host's date and time of day, the PC timer tick derived from them, and
// the host's pauses. The run's logic never reads the clock itself: it is
// handed a TimeSource, which tests replace with a fixed or stepping time.
//
// Who owns what: docs/architecture.md (the clock and the pauses).
#pragma once

#include <cstdint>
#include <functional>

namespace telward {

struct DateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;     // 0 to 23
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int weekday = 2;  // 0 = Sunday ... 6 = Saturday (1 January 1980 was a Tuesday)
};

using TimeSource = std::function<DateTime()>;

// Local date and time of the host (the leap second shows as :59). Thread
// safe; never fails.
DateTime host_now();

// The PC's timer chip counts at 1193182 Hz (the speaker's tone divisor
// counts in it too); the timer tick comes every 65536 counts, and the tick
// count since midnight is floor(seconds since midnight x 1573040 / 86400).
inline constexpr long pit_clock_hz = 1193182;
inline constexpr double timer_tick_hz = pit_clock_hz / 65536.0;
std::uint32_t ticks_since_midnight(const DateTime& time);

// Seconds on the host's monotonic clock, which no change of the time of day
// moves: what deadlines are measured by. Async-signal safe (the stop action's
// waits use it); never fails.
double monotonic_seconds();

// Sleeps the calling thread for `seconds`, going on after signals; 0 or
// less (or not a number) returns at once. Thread safe.
void host_sleep(double seconds);

}  // namespace telward
