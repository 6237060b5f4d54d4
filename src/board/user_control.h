// The host board's user control file: 512-byte user records.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "text/caller_record.h"

namespace telward {

inline constexpr std::size_t user_record_size = 512;

// True when the record's name field holds `name` followed only by NUL bytes
// or blanks up to its end (or `name` fills all 31 bytes). Letter case
// counts; a longer name matches nothing.
bool user_record_matches(std::span<const std::uint8_t, user_record_size> record, std::string_view name);

// Hands the record's eight fields to the caller's record, raw.
void take_user_details(std::span<const std::uint8_t, user_record_size> record, CallerRecord& caller);

// What the lookup met: whether the file was there, its size, and the
// record (counted from 1) that matched, 0 when none did.
struct UserLookup {
  bool file_found = false;
  std::uint64_t file_size = 0;
  std::uint64_t matched_record = 0;
};

// Finds the first record of board_dir + "\_user.ctl" whose name field holds
// caller.name (user_record_matches) and hands its fields over; leaves the record alone when
// none matches or the file is missing. Opens the file read-only, shared.
// The records are counted once at the start; one of them that cannot be
// read whole then (the file shrank, a read ended early) raises "Input past
// end of file": no caller is "not found" in records that were not read.
UserLookup find_user_details(std::string_view board_dir, CallerRecord& caller);
// board_dir + "\_user.ctl": the one place where its path is formed.
std::string user_file_path(std::string_view board_dir);

}  // namespace telward
