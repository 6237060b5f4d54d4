// The user control file writer (see user_records.h).
#include "support/user_records.h"

#include <algorithm>

#include "support/file_bytes.h"

namespace telward::support {
namespace {

constexpr std::size_t record_size = 512;

void put_text(std::string& record, std::size_t offset, std::size_t width, const std::string& text) {
  const std::size_t count = std::min(width, text.size());
  std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset), width, '\0');
  std::copy_n(text.begin(), count, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

void put_int32_le(std::string& record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

std::string encode_user_record(const UserRecordFields& fields) {
  std::string record(record_size, fields.filler);
  put_text(record, 1, 31, fields.name);
  put_text(record, 32, 9, fields.first_on_date);
  put_text(record, 41, 6, fields.first_on_time);
  put_text(record, 73, 31, fields.address_line1);
  put_text(record, 104, 31, fields.address_line2);
  put_text(record, 135, 21, fields.phone);
  put_int32_le(record, 184, fields.caller_number);
  put_int32_le(record, 215, fields.max_calls);
  put_text(record, 368, 9, fields.birthday);
  return record;
}

std::string encode_user_file(const std::vector<UserRecordFields>& records) {
  std::string file;
  file.reserve(records.size() * record_size);
  for (const auto& fields : records) file += encode_user_record(fields);
  return file;
}

void write_user_file(const std::string& path, const std::vector<UserRecordFields>& records,
                     const std::string& tail) {
  write_file(path, encode_user_file(records) + tail);
}

}  // namespace telward::support
