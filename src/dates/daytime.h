// Dates written out in words, and the calendar behind them.
#pragma once

#include <string>

namespace telward {

// "Friday, 25th March 1994". A year below 100 is taken as 1900 + year.
// Gives the empty text for a year outside 1980 to 2099 or a date that does
// not exist.
std::string long_date_text(int day, int month, int year);

// 0 (Sunday) to 6 (Saturday) for a date from 1980 to 2099 that exists, else
// 255. Computed from the calendar; the host's date is never touched.
int weekday_of(int day, int month, int year);

}  // namespace telward
