// The current-caller file and the completion of the caller's record.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "text/caller_record.h"

namespace telward {

using CallerFields = std::array<std::string, 10>;

// The ten fields of a current-caller line (the nine-separator search); raises
// "Illegal function call" when a separator is missing.
CallerFields split_caller_line(std::string_view line);

// Reads the first line of board_dir + "\gtuser.bbs", sets caller.name to
// field 2, a blank and field 3, and returns the ten fields.
CallerFields read_current_caller(std::string_view board_dir, CallerRecord& caller);
// board_dir + "\gtuser.bbs": the one place where its path is formed.
std::string current_caller_path(std::string_view board_dir);

// Normalises the phone, shows it through `show_phone_notice` (name, phone),
// then cleans the other details and reorders the two dates.
void finish_caller_record(CallerRecord& caller,
                          const std::function<void(std::string_view name, std::string_view phone)>& show_phone_notice);

// YYYYMMDD to DD/MM/YYYY by position (see the record's description).
std::string reorder_date(std::string_view text);

}  // namespace telward
