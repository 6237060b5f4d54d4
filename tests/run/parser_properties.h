// What each of the program's small parsers must do with any input, written
// out independently of the program's own code: the seeded random test of
// the normal suite and the libFuzzer targets both check these.
//
// Each check returns an empty text when the parser kept its promise, else a
// description of what went wrong. A parser that throws anything but the
// run's own Failure (where it may raise one) breaks its promise too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telward::support {

// The current-caller line: ten fields at the nine-separator search, or
// "Illegal function call" when a separator is missing.
std::string check_split_caller_line(std::string_view line);

// One line of the board configuration: LO and SM set, nothing else touched.
std::string check_board_config_line(std::string_view line);

// One line of the event schedule (NET=, NODE=), and the sysop's name of a
// node list line (columns 62 to 80, trailing blanks removed).
std::string check_schedule_line(std::string_view line);
std::string check_node_line(std::string_view line);

// A user record (exactly 512 bytes) and a caller's name: the whole-name
// match on the name field and the details handed over.
std::string check_user_record(std::span<const std::uint8_t> record, std::string_view name);

// A list line against a caller's number.
std::string check_line_matches(std::string_view line, std::string_view number);

// The fuzz targets, by name; each takes raw bytes (the two-part inputs are
// split at their first 0x0A byte, the record at its 512th byte).
inline constexpr const char* fuzz_target_names[] = {
    "split_caller_line", "board_config_line", "schedule_line", "node_line", "user_record", "line_matches",
};
// Checks `bytes` as input of the named target; "unknown target" for a name
// not in the list.
std::string check_fuzz_input(std::string_view target, std::string_view bytes);

}  // namespace telward::support
