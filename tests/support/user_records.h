// A writer for the host board's user control file (_user.ctl), so that tests,
// sample boards and benchmarks build their records from plain values instead
// of checked-in binary files.
//
// Layout of one 512-byte record (offsets from 0, integers little-endian):
//   name 1..31, first_on_date 32..40, first_on_time 41..46,
//   address_line1 73..103, address_line2 104..134, phone 135..155,
//   caller_number 184..187 (int32), max_calls 215..218 (int32),
//   birthday 368..376.
// Each text is written as given, then NUL bytes up to its width; a longer
// text is cut to the width. Every byte no field covers (byte 0 included)
// holds `filler`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telward::support {

struct UserRecordFields {
  std::string name;
  std::string first_on_date;  // the board stores YYYYMMDD
  std::string first_on_time;  // HH:MM
  std::string address_line1;
  std::string address_line2;
  std::string phone;
  std::string birthday;       // YYYYMMDD
  std::int32_t caller_number = 0;
  std::int32_t max_calls = 0;
  char filler = '\0';          // the bytes between and around the fields
};

// One record: exactly 512 bytes.
std::string encode_user_record(const UserRecordFields& fields);

// The records one after the other, as the file holds them.
std::string encode_user_file(const std::vector<UserRecordFields>& records);

// Writes encode_user_file(records), followed by `tail` (for a trailing
// partial record), to the host path `path`, replacing what was there.
void write_user_file(const std::string& path, const std::vector<UserRecordFields>& records,
                     const std::string& tail = {});

}  // namespace telward::support
