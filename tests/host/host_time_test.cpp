// The host clock and the PC timer tick count derived from it.
#include <gtest/gtest.h>

#include <ctime>

#include "host/host_time.h"

namespace telward {
namespace {

DateTime at(int hour, int minute, int second, int nanosecond = 0) {
  DateTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.nanosecond = nanosecond;
  return time;
}

TEST(TicksSinceMidnight, IsTheFloorOfSecondsTimesTheTickRate) {
  struct Case {
    DateTime time;
    std::uint32_t expected;
  };
  // Tick k begins at k x 1080 / 19663 s; the first at 0.0549254945... s.
  const Case cases[] = {
      {at(0, 0, 0), 0},
      {at(0, 0, 0, 54925494), 0},
      {at(0, 0, 0, 54925495), 1},
      {at(0, 0, 1), 18},
      {at(0, 18, 0), 19663},                  // a whole tick exactly
      {at(0, 17, 59, 999999999), 19662},
      {at(12, 0, 0), 786520},
      {at(23, 59, 59), 1573021},
      {at(23, 59, 59, 999999999), 1573039},   // the last tick of the day
      // Instants a hair before a tick, which floating point rounds onto it.
      {at(23, 59, 37, 700249199), 1572633},
      {at(23, 59, 26, 879926766), 1572436},
      {at(23, 59, 4, 580175965), 1572030},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ticks_since_midnight(c.time), c.expected)
        << c.time.hour << ":" << c.time.minute << ":" << c.time.second << "." << c.time.nanosecond;
  }
}

TEST(HostNow, GivesTheLocalDateWithItsWeekday) {
  const std::time_t before = std::time(nullptr);
  const DateTime now = host_now();
  const std::time_t after = std::time(nullptr);
  // The reading lies between the two others, which differ only when a
  // second has passed; it must agree with one of them.
  bool agrees = false;
  for (const std::time_t moment : {before, after}) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    agrees = agrees || (now.year == local.tm_year + 1900 && now.month == local.tm_mon + 1 &&
                        now.day == local.tm_mday && now.hour == local.tm_hour &&
                        now.minute == local.tm_min && now.weekday == local.tm_wday);
  }
  EXPECT_TRUE(agrees) << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":" << now.minute;
  EXPECT_LE(now.second, 59);
  EXPECT_GE(now.nanosecond, 0);
  EXPECT_LT(now.nanosecond, 1000000000);
}

}  // namespace
}  // namespace telward
