// The current-caller file (the online caller's identity, first line only)
// and the cleaning of the details looked up for that caller.
#include "board/current_caller.h"

#include "text/text.h"
#include "pc/failure.h"
#include "host/files.h"

namespace telward {

CallerFields split_caller_line(std::string_view line) {
  // Separator positions, 0-based; each search starts two bytes after the
  // previous separator, so the byte behind a separator always belongs to the
  // next field, even when it is a blank.
  constexpr std::size_t separators = 9;
  std::size_t ends[separators + 1];
  std::size_t search_from = 0;
  for (std::size_t k = 0; k < separators; ++k) {
    const std::size_t found = line.find(' ', search_from);
    // Without this separator the field length would be negative.
    if (found == std::string_view::npos) raise_failure(stop_text::illegal_function_call, Operation::split_text);
    ends[k] = found;
    search_from = found + 2;
  }
  ends[separators] = line.size();

  CallerFields fields;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= separators; ++k) {
    fields[k] = std::string(line.substr(start, ends[k] - start));
    start = ends[k] + 1;
  }
  return fields;
}

std::string current_caller_path(std::string_view board_dir) { return std::string(board_dir) + "\\gtuser.bbs"; }

CallerFields read_current_caller(std::string_view board_dir, CallerRecord& caller) {
  const std::string path = current_caller_path(board_dir);
  LineReader reader(path);
  std::string line;
  reader.read_or_stop(line);
  reader.close();

  CallerFields fields;
  try {
    fields = split_caller_line(line);
  } catch (Failure& failure) {
    // The stop names the file whose line it is.
    failure.path = std::string(path);
    failure.host_path = look_up_host_path(path).path;
    throw;
  }
  caller.name = fields[1] + " " + fields[2];
  return fields;
}

void finish_caller_record(CallerRecord& caller,
                          const std::function<void(std::string_view name, std::string_view phone)>& show_phone_notice) {
  const auto clean = [](std::string_view text) { return clean_text(text, field_strip_set); };
  caller.phone = normalise_phone(caller.phone);
  show_phone_notice(caller.name, caller.phone);
  caller.first_on_date = reorder_date(clean(caller.first_on_date));
  caller.first_on_time = clean(caller.first_on_time);
  caller.address_line1 = clean(caller.address_line1);
  caller.address_line2 = clean(caller.address_line2);
  caller.caller_number = clean(caller.caller_number);
  caller.max_calls = clean(caller.max_calls);
  caller.birthday = reorder_date(clean(caller.birthday));
}

std::string reorder_date(std::string_view text) {
  const std::string_view day = text.size() < 2 ? text : text.substr(text.size() - 2);
  const std::string_view month = text.size() < 5 ? std::string_view{} : text.substr(4, 2);
  const std::string_view year = text.substr(0, 4);
  std::string date;
  date.reserve(day.size() + month.size() + year.size() + 2);
  date.append(day).append("/").append(month).append("/").append(year);
  return date;
}

}  // namespace telward
