// Reading the incident log back, entry by entry, in the layout the incident
// writer gives it.
#include "report/log_reader.h"

#include <array>

#include "host/files.h"
#include "report/incident.h"

namespace telward {
namespace {

constexpr std::string_view rule_byte{"\xC4", 1};

// The labelled lines of an entry after its date, underline and blank line:
// the caller lines, then the list line, each after one blank.
constexpr std::size_t entry_label_count = caller_detail_labels.size() + 1;
std::string_view entry_label(std::size_t index) {
  return index < caller_detail_labels.size() ? caller_detail_labels[index] : banned_line_label;
}
bool is_labelled(std::string_view line, std::size_t index) {
  return line.starts_with(' ') && line.substr(1).starts_with(entry_label(index));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// " <date> At HH:MM:SS"; the date may be empty.
bool is_date_line(std::string_view line) {
  if (line.size() < 13 || line[0] != ' ') return false;
  const std::string_view time = line.substr(line.size() - 8);
  if (line.substr(line.size() - 12, 4) != log_time_separator) return false;
  return is_digit(time[0]) && is_digit(time[1]) && time[2] == ':' && is_digit(time[3]) && is_digit(time[4]) &&
         time[5] == ':' && is_digit(time[6]) && is_digit(time[7]);
}

bool is_rule(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c != rule_byte[0]) return false;
  return true;
}

// What may stand between entries: blank lines, the closing rules, and the
// log's two header lines.
bool is_between_entries(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] != ' ') return false;
  const std::string_view rest = line.substr(1);
  return is_rule(rest) || rest.starts_with(log_title_front);
}

constexpr std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

}  // namespace

LogDate parse_long_date(std::string_view text) {
  LogDate date;
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return date;
  std::string_view rest = text.substr(comma + 2);
  int day = 0;
  std::size_t i = 0;
  while (i < rest.size() && is_digit(rest[i]) && i < 2) day = day * 10 + (rest[i++] - '0');
  if (i == 0) return date;
  const std::size_t blank = rest.find(' ', i);
  if (blank == std::string_view::npos) return date;
  rest = rest.substr(blank + 1);
  const std::size_t second_blank = rest.find(' ');
  if (second_blank == std::string_view::npos) return date;
  const std::string_view month_text = rest.substr(0, second_blank);
  const std::string_view year_text = rest.substr(second_blank + 1);
  int month = 0;
  for (std::size_t m = 0; m < month_names.size(); ++m)
    if (month_names[m] == month_text) month = static_cast<int>(m) + 1;
  if (month == 0 || year_text.size() != 4) return date;
  int year = 0;
  for (const char c : year_text) {
    if (!is_digit(c)) return date;
    year = year * 10 + (c - '0');
  }
  if (day < 1 || day > 31) return date;
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

void read_incident_log(std::string_view dos_path, const std::function<void(const LogEntry&)>& on_entry,
                       const std::function<void(std::uint64_t line)>& on_damaged) {
  LineReader reader(dos_path);
  // Where in an entry the next line is: 0 outside one; 1 the underline,
  // 2 the blank line, 3 to 10 the labelled lines.
  int expected = 0;
  bool in_stray_run = false;
  LogEntry entry;
  std::uint64_t number = 0;
  LineView view;
  while (reader.read(view)) {
    const std::string_view line = view.text();
    ++number;
    if (expected > 0) {
      bool fits = false;
      if (expected == 1) {
        fits = line.size() == entry.date_text.size() + 13 && line[0] == ' ' && is_rule(line.substr(1));
      } else if (expected == 2) {
        fits = line.empty();
      } else {
        const auto index = static_cast<std::size_t>(expected - 3);
        fits = is_labelled(line, index);
        if (fits) {
          const std::string_view value = line.substr(1 + entry_label(index).size());
          if (index == 0) entry.name = value;
          else if (index == caller_detail_labels.size() - 1) entry.phone = value;
          else if (index == caller_detail_labels.size()) entry.banned_line = value;
        }
      }
      if (fits) {
        if (expected == 2 + static_cast<int>(entry_label_count)) {
          on_entry(entry);
          expected = 0;
        } else {
          ++expected;
        }
        continue;
      }
      // The entry breaks off here; this line is looked at afresh.
      on_damaged(entry.line);
      expected = 0;
    }
    if (is_date_line(line)) {
      entry = LogEntry{};
      entry.line = number;
      entry.date_text = line.substr(1, line.size() - 13);
      entry.date = parse_long_date(entry.date_text);
      entry.time = line.substr(line.size() - 8);
      expected = 1;
      in_stray_run = false;
      continue;
    }
    if (is_between_entries(line)) {
      in_stray_run = false;
      continue;
    }
    if (!in_stray_run) on_damaged(number);
    in_stray_run = true;
  }
  if (expected > 0) on_damaged(entry.line);
  reader.close();
}

}  // namespace telward
