// Local time from the host clock.
#include "platform/host_time.h"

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
  const double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second + time.nanosecond / 1e9;
  return static_cast<std::uint32_t>(seconds * 1573040.0 / 86400.0);
}

}  // namespace telward
