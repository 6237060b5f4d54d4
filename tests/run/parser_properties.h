// What each of the program's small parsers must do with any input, written
// out independently of the program's own code: the seeded random test of
// the normal suite and the libFuzzer targets both check these.
//
// Each check returns an empty text when the parser kept its promise, else a
// description of what went wrong. A parser that throws anything but the
// run's own Failure (where it may raise one) breaks its promise too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/caller_record.h"

namespace telward::support {

// The current-caller line: ten fields at the nine-separator search, or
// "Illegal function call" when a separator is missing.
std::string check_split_caller_line(std::string_view line);
// The ten fields that line is to give, none when a separator is missing.
std::optional<std::vector<std::string>> expected_caller_fields(std::string_view line);

// One line of the board configuration: LO and SM set, nothing else touched.
std::string check_board_config_line(std::string_view line);

// One line of the event schedule (NET=, NODE=), and the sysop's name of a
// node list line (columns 62 to 80, trailing blanks removed).
std::string check_schedule_line(std::string_view line);
std::string check_node_line(std::string_view line);

// A user record (exactly 512 bytes) and a caller's name: the whole-name
// match on the name field and the details handed over.
std::string check_user_record(std::span<const std::uint8_t> record, std::string_view name);

// What a user record (512 bytes) promises for a caller's name: whether it
// matches, and the caller's record after its details are handed over
// (`caller` as it was, the eight fields from their offsets); the field in
// which two records differ ("" when none does).
bool expected_user_match(std::string_view record, std::string_view name);
CallerRecord expected_user_details(std::string_view record, CallerRecord caller);
std::string differing_user_field(const CallerRecord& got, const CallerRecord& expected);

// Bytes as a failure text shows them: printable ASCII, the rest as \xHH.
std::string shown(std::string_view text);

// A list line against a caller's number.
std::string check_line_matches(std::string_view line, std::string_view number);

// The fuzz targets, by name; each takes raw bytes (the two-part inputs are
// split at their first 0x0A byte, the record at its 512th byte).
inline constexpr const char* fuzz_target_names[] = {
    "split_caller_line", "board_config_line", "schedule_line", "node_line", "user_record", "line_matches",
};
// Checks `bytes` as input of the named target, the whole-file targets of
// file_properties.h among them; "unknown target" for a name in neither list.
std::string check_fuzz_input(std::string_view target, std::string_view bytes);

}  // namespace telward::support
