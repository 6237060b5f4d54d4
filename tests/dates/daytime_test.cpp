// The weekday and date check against the standard calendar, and the long
// date text.
#include "dates/daytime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace telward {
namespace {

namespace chrono = std::chrono;

// Every day number 0 to 32 of every month 0 to 13 of every year the DOS
// calendar knows: real dates give the standard calendar's weekday, the rest
// are refused.
TEST(WeekdayOf, AgreesWithTheCalendarFrom1980To2099) {
  int checked = 0;
  for (int year = 1980; year <= 2099; ++year) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const chrono::year_month_day date{chrono::year{year}, chrono::month{static_cast<unsigned>(month)},
                                          chrono::day{static_cast<unsigned>(day)}};
        const int expected = date.ok() ? static_cast<int>(chrono::weekday{chrono::sys_days{date}}.c_encoding()) : 255;
        ASSERT_EQ(weekday_of(day, month, year), expected) << day << "/" << month << "/" << year;
        if (date.ok()) ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 120 * 365 + 30);  // 30 of the 120 years are leap years
}

TEST(WeekdayOf, RefusesDatesThatDoNotExistOrLieOutsideTheRange) {
  const struct {
    int day, month, year;
  } refused[] = {
      {31, 4, 1994},  {29, 2, 1995}, {29, 2, 2099}, {30, 2, 2000}, {0, 1, 1994}, {32, 1, 1994},
      {1, 0, 1994},   {1, 13, 1994}, {31, 12, 1979}, {1, 1, 2100}, {1, 1, 94},  {-1, 1, 1994},
      {1, -1, 1994},  {257, 1, 1994}, {1, 257, 1994},
  };
  for (const auto& date : refused)
    EXPECT_EQ(weekday_of(date.day, date.month, date.year), 255) << date.day << "/" << date.month << "/" << date.year;
}

TEST(WeekdayOf, KnowsTheEdgesOfTheRange) {
  EXPECT_EQ(weekday_of(1, 1, 1980), 2);     // Tuesday
  EXPECT_EQ(weekday_of(31, 12, 2099), 4);   // Thursday
  EXPECT_EQ(weekday_of(29, 2, 2000), 2);    // 2000 is a leap year
  EXPECT_EQ(weekday_of(29, 2, 1980), 5);
}

TEST(LongDateText, WritesTheDateOutInWords) {
  const struct {
    int day, month, year;
    const char* expected;
  } cases[] = {
      {25, 3, 94, "Friday, 25th March 1994"},
      {25, 3, 1994, "Friday, 25th March 1994"},
      {29, 2, 2000, "Tuesday, 29th February 2000"},
      {1, 9, 1999, "Wednesday, 1st September 1999"},
      {1, 1, 80, "Tuesday, 1st January 1980"},
      {31, 12, 99, "Friday, 31st December 1999"},
      {31, 12, 2099, "Thursday, 31st December 2099"},
      {2, 5, 2024, "Thursday, 2nd May 2024"},
      {3, 6, 2024, "Monday, 3rd June 2024"},
      {4, 7, 2024, "Thursday, 4th July 2024"},
      {11, 8, 2024, "Sunday, 11th August 2024"},
      {12, 10, 2024, "Saturday, 12th October 2024"},
      {13, 11, 2024, "Wednesday, 13th November 2024"},
      {21, 4, 2024, "Sunday, 21st April 2024"},
      {22, 1, 2025, "Wednesday, 22nd January 2025"},
      {23, 2, 2025, "Sunday, 23rd February 2025"},
      {31, 1, 2025, "Friday, 31st January 2025"},
      {20, 9, 2025, "Saturday, 20th September 2025"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(long_date_text(c.day, c.month, c.year), c.expected) << c.day << "/" << c.month << "/" << c.year;
}

TEST(LongDateText, GivesNothingForARefusedDate) {
  const struct {
    int day, month, year;
  } cases[] = {
      {31, 4, 1994},  // April has 30 days
      {29, 2, 1994},
      {0, 3, 1994},
      {32, 3, 1994},
      {1, 0, 1994},
      {1, 13, 1994},
      {25, 3, 0},     // two-digit years before 80 lie before 1980
      {25, 3, 25},
      {25, 3, 79},
      {1, 1, 1979},
      {1, 1, 2100},
      {25, 3, -5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(long_date_text(c.day, c.month, c.year), "") << c.day << "/" << c.month << "/" << c.year;
}

}  // namespace
}  // namespace telward
