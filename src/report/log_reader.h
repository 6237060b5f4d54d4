// Reading the incident log back: its 14-line entries, one at a time, and the
// lines that belong to no whole entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace telward {

// A calendar date read from a long date text; all zero when it could not be.
struct LogDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool known() const { return year != 0; }
  int key() const { return year * 10000 + month * 100 + day; }
};

struct LogEntry {
  std::uint64_t line = 0;  // the entry's date line, counted from 1
  std::string date_text;   // the long date as written ("Friday, 25th March 1994")
  LogDate date;
  std::string time;        // HH:MM:SS
  std::string name;        // after "User      : "
  std::string phone;       // after "Phone No  : "
  std::string banned_line; // after "BANNED No : ": the list line that matched
};

// "Friday, 25th March 1994" (the run's long date text) as a date.
LogDate parse_long_date(std::string_view text);

// Reads log_dir's TELWARD.LOG (or any file in its layout) at `dos_path`:
// `on_entry` for every whole entry, `on_damaged` with the first line number
// of every entry that breaks off and of every run of lines that belong to
// no entry (the header, blank lines and rules are expected between
// entries). Raises the file layer's failures.
void read_incident_log(std::string_view dos_path, const std::function<void(const LogEntry&)>& on_entry,
                       const std::function<void(std::uint64_t line)>& on_damaged);

}  // namespace telward
