// The parsers' promises (see parser_properties.h), each written from its
// description rather than from the program's code.
#include "parser_properties.h"

#include "file_properties.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "board/board_address.h"
#include "board/current_caller.h"
#include "board/user_control.h"
#include "pc/failure.h"
#include "run/settings.h"
#include "screening/screening.h"

namespace telward::support {
namespace {

std::string trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return trim_trailing_blanks(text);
}

// At most `count` bytes of `text` from `start`; none when it is shorter.
std::string_view part(std::string_view text, std::size_t start, std::size_t count) {
  return start < text.size() ? text.substr(start, count) : std::string_view{};
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text.substr(0, 80)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  if (text.size() > 80) out += "...";
  return out + "\"";
}

std::optional<std::vector<std::string>> expected_caller_fields(std::string_view line) {
  // The fields: the first holds no blank; each of the eight after it begins
  // with one byte of any kind, then no blank up to its separator; the last
  // is the rest of the line.
  std::vector<std::string> expected;
  std::size_t start = 0;
  for (int k = 0; k < 9; ++k) {
    std::size_t at = start + (k == 0 ? 0 : 1);
    while (at < line.size() && line[at] != ' ') ++at;
    if (at >= line.size()) return std::nullopt;
    expected.emplace_back(line.substr(start, at - start));
    start = at + 1;
  }
  expected.emplace_back(line.substr(start));
  return expected;
}

std::string check_split_caller_line(std::string_view line) {
  const std::optional<std::vector<std::string>> fields_expected = expected_caller_fields(line);
  const bool complete = fields_expected.has_value();
  const std::vector<std::string> expected = fields_expected.value_or(std::vector<std::string>{});

  CallerFields fields;
  try {
    fields = split_caller_line(line);
  } catch (const Failure& failure) {
    if (complete) return "raised \"" + failure.text + "\" for " + shown(line);
    if (failure.text != "Illegal function call" || failure.operation != Operation::split_text)
      return "raised \"" + failure.text + "\" instead of Illegal function call for " + shown(line);
    return {};
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for " + shown(line);
  }
  if (!complete) return "gave fields for a line that lacks a separator: " + shown(line);
  std::string joined;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k] != expected[k]) return "field " + std::to_string(k + 1) + " is " + shown(fields[k]) + " for " + shown(line);
    joined += (k == 0 ? "" : " ") + fields[k];
  }
  if (joined != line) return "the fields joined are not the line " + shown(line);
  return {};
}

std::string check_board_config_line(std::string_view line) {
  Settings before;
  before.program_dir = "P";
  before.board_dir = "B";
  before.log_dir = "L";
  before.message_dir = "M";
  Settings expected = before;
  // The key is the first two bytes; the value starts after the third.
  const std::string value(part(line, 3, std::string_view::npos));
  if (line.starts_with("LO")) expected.log_dir = value;
  if (line.starts_with("SM")) expected.message_dir = value;
  Settings settings = before;
  try {
    apply_board_config_line(settings, line);
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for " + shown(line);
  }
  if (settings.program_dir != expected.program_dir || settings.board_dir != expected.board_dir)
    return "changed a directory from the environment for " + shown(line);
  if (settings.log_dir != expected.log_dir) return "log directory " + shown(settings.log_dir) + " for " + shown(line);
  if (settings.message_dir != expected.message_dir)
    return "message directory " + shown(settings.message_dir) + " for " + shown(line);
  return {};
}

std::string check_schedule_line(std::string_view line) {
  BoardAddress address;
  address.net = "N";
  address.node = "D";
  address.address = "A";
  BoardAddress expected = address;
  // Three columns after the key, as they stand.
  if (line.starts_with("NET=")) expected.net = std::string(part(line, 4, 3));
  if (line.starts_with("NODE=")) expected.node = std::string(part(line, 5, 3));
  try {
    apply_schedule_line(address, line);
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for " + shown(line);
  }
  if (address.net != expected.net) return "net " + shown(address.net) + " for " + shown(line);
  if (address.node != expected.node) return "node " + shown(address.node) + " for " + shown(line);
  if (address.address != expected.address) return "the joined address changed for " + shown(line);
  return {};
}

std::string check_node_line(std::string_view line) {
  const std::string expected = trim_trailing_blanks(part(line, 61, 19));
  std::string name;
  try {
    name = node_line_sysop(line);
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for " + shown(line);
  }
  if (name != expected) return "sysop " + shown(name) + " for " + shown(line);
  return {};
}

bool expected_user_match(std::string_view record, std::string_view name) {
  // The name field holds 31 bytes from offset 1; a name matches when the
  // field holds it followed only by NUL bytes or blanks, so a longer name
  // matches nothing.
  const std::string_view field = record.substr(1, 31);
  return name.size() <= 31 && field.substr(0, name.size()) == name &&
         field.substr(name.size()).find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos;
}

CallerRecord expected_user_details(std::string_view record, CallerRecord caller) {
  const auto text = [&](std::size_t offset, std::size_t size) { return std::string(record.substr(offset, size)); };
  const auto counter = [&](std::size_t offset) {
    std::int64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value |= static_cast<std::int64_t>(static_cast<std::uint8_t>(record[offset + i])) << (8 * i);
    if (value >= 0x80000000LL) value -= 0x100000000LL;
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
  };
  caller.first_on_date = text(32, 9);
  caller.first_on_time = text(41, 6);
  caller.address_line1 = text(73, 31);
  caller.address_line2 = text(104, 31);
  caller.phone = text(135, 21);
  caller.caller_number = counter(184);
  caller.max_calls = counter(215);
  caller.birthday = text(368, 9);
  return caller;
}

std::string differing_user_field(const CallerRecord& got, const CallerRecord& expected) {
  const struct {
    const char* field;
    const std::string& got;
    const std::string& expected;
  } fields[] = {
      {"name", got.name, expected.name},
      {"first on date", got.first_on_date, expected.first_on_date},
      {"first on time", got.first_on_time, expected.first_on_time},
      {"address line 1", got.address_line1, expected.address_line1},
      {"address line 2", got.address_line2, expected.address_line2},
      {"phone", got.phone, expected.phone},
      {"caller number", got.caller_number, expected.caller_number},
      {"max calls", got.max_calls, expected.max_calls},
      {"birthday", got.birthday, expected.birthday},
  };
  for (const auto& f : fields)
    if (f.got != f.expected) return std::string(f.field) + " " + shown(f.got) + ", not " + shown(f.expected);
  return {};
}

std::string check_user_record(std::span<const std::uint8_t> record, std::string_view name) {
  if (record.size() != user_record_size) return "a user record of " + std::to_string(record.size()) + " bytes";
  const std::span<const std::uint8_t, user_record_size> fixed(record.data(), user_record_size);
  const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
  const bool expected_match = expected_user_match(bytes, name);
  CallerRecord caller;
  caller.name = std::string(name);
  bool matches = false;
  try {
    matches = user_record_matches(fixed, name);
    take_user_details(fixed, caller);
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for the name " + shown(name);
  }
  if (matches != expected_match)
    return std::string(matches ? "matched" : "did not match") + " the name " + shown(name) + " against " +
           shown(bytes.substr(1, 31));
  CallerRecord named;
  named.name = std::string(name);
  return differing_user_field(caller, expected_user_details(bytes, named));
}

std::string check_line_matches(std::string_view line, std::string_view number) {
  // The line names the number when it is the number, or when its first n
  // bytes are, n being its length without the blanks around it.
  const std::size_t n = trim_blanks(line).size();
  const bool expected = line == number || (number.size() == n && line.substr(0, n) == number);
  bool matches = false;
  try {
    matches = line_matches(line, number);
  } catch (const std::exception& error) {
    return std::string("threw ") + error.what() + " for " + shown(line);
  }
  if (matches != expected)
    return std::string(matches ? "matched " : "did not match ") + shown(line) + " against " + shown(number);
  return {};
}

std::string check_fuzz_input(std::string_view target, std::string_view bytes) {
  const auto split = [&](std::string_view& first, std::string_view& second) {
    const std::size_t cut = bytes.find('\n');
    first = bytes.substr(0, cut);
    second = cut == std::string_view::npos ? std::string_view{} : bytes.substr(cut + 1);
  };
  if (target == "split_caller_line") return check_split_caller_line(bytes);
  if (target == "board_config_line") return check_board_config_line(bytes);
  if (target == "schedule_line") return check_schedule_line(bytes);
  if (target == "node_line") return check_node_line(bytes);
  if (target == "user_record") {
    std::array<std::uint8_t, user_record_size> record{};
    const std::size_t taken = std::min(bytes.size(), record.size());
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), taken, record.begin());
    return check_user_record(record, bytes.substr(taken));
  }
  if (target == "line_matches") {
    std::string_view line, number;
    split(line, number);
    return check_line_matches(line, number);
  }
  return check_file_fuzz_input(target, bytes);
}

}  // namespace telward::support
