// Local time from the host clock, and the host's pauses (see host_time.h).
#include "host/host_time.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace telward {

DateTime host_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DateTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  result.nanosecond = static_cast<int>(now.tv_nsec);
  result.weekday = local.tm_wday;
  return result;
}

std::uint32_t ticks_since_midnight(const DateTime& time) {
  // Whole nanoseconds times 1573040 / 86400 (= 19663 / 1080), in integers:
  // floating point rounds some instants just before a tick up onto it.
  const std::uint64_t seconds = static_cast<std::uint64_t>(time.hour) * 3600 +
                                static_cast<std::uint64_t>(time.minute) * 60 +
                                static_cast<std::uint64_t>(time.second);
  const std::uint64_t nanoseconds = seconds * 1'000'000'000 + static_cast<std::uint64_t>(time.nanosecond);
  return static_cast<std::uint32_t>(nanoseconds * 19663 / (1080ULL * 1'000'000'000));
}

double monotonic_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void host_sleep(double seconds) {
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, 1e9);
  timespec request{};
  request.tv_sec = static_cast<time_t>(seconds);
  request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
  // An interrupted sleep goes on for the time that is left.
  while (::nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

}  // namespace telward
