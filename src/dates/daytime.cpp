// The long date text ("Friday, 25th March 1994") and the calendar behind it:
// the weekday and the existence of a date are worked out arithmetically for
// 1980 to 2099, the range the DOS date service accepts, so the host's clock
// is never read or set.
#include "dates/daytime.h"

#include <string_view>

#include "text/text.h"

namespace telward {
namespace {

// Seven fields of nine characters, 0 = Sunday; twelve fields of nine
// characters, 1 = January. Each field is blank-padded on the right.
constexpr std::string_view weekday_table =
    "Sunday   Monday   Tuesday  WednesdayThursday "
    "Friday   Saturday ";
constexpr std::string_view month_table =
    "January  February March    April    May      June     "
    "July     August   SeptemberOctober  November December ";
constexpr std::size_t field_width = 9;
static_assert(weekday_table.size() == 7 * field_width);
static_assert(month_table.size() == 12 * field_width);

constexpr int first_year = 1980;
constexpr int last_year = 2099;

// Every fourth year is a leap year within 1980 to 2099 (2000 included).
int days_in_month(int month, int year) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return lengths[month - 1];
}

// Days since 1 January 1980 (a Tuesday) for a date already checked.
int days_since_1980(int day, int month, int year) {
  int days = 0;
  for (int y = first_year; y < year; ++y) days += y % 4 == 0 ? 366 : 365;
  for (int m = 1; m < month; ++m) days += days_in_month(m, year);
  return days + day - 1;
}

const char* ordinal_suffix(int day) {
  switch (day) {
    case 1:
    case 21:
    case 31: return "st";
    case 2:
    case 22: return "nd";
    case 3:
    case 23: return "rd";
    default: return "th";
  }
}

}  // namespace

int weekday_of(int day, int month, int year) {
  constexpr int refused = 255;
  if (year < first_year || year > last_year) return refused;
  if (month < 1 || month > 12) return refused;
  if (day < 1 || day > days_in_month(month, year)) return refused;
  constexpr int tuesday = 2;
  return (days_since_1980(day, month, year) + tuesday) % 7;
}

std::string long_date_text(int day, int month, int year) {
  if (year < 100) year += 1900;
  if (year < first_year || year > last_year) return {};
  const int weekday = weekday_of(day, month, year);
  if (weekday < 0 || weekday > 6) return {};

  std::string text;
  text += trim_blanks(weekday_table.substr(static_cast<std::size_t>(weekday) * field_width, field_width));
  text += ", ";
  text += std::to_string(day);
  text += ordinal_suffix(day);
  text += ' ';
  text += trim_blanks(month_table.substr(static_cast<std::size_t>(month - 1) * field_width, field_width));
  text += ' ';
  text += std::to_string(year);
  return text;
}

}  // namespace telward
