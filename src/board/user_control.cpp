// The host board's user control file: finding the caller's 512-byte record
// by its whole name field and handing its details over raw.
#include "board/user_control.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"

namespace telward {
namespace {

// Field offsets count bytes from 0; byte 0 and the gaps are never read.
struct TextField {
  std::size_t offset;
  std::size_t size;
};
constexpr TextField name_field{1, 31};
constexpr TextField first_on_date_field{32, 9};
constexpr TextField first_on_time_field{41, 6};
constexpr TextField address_line1_field{73, 31};
constexpr TextField address_line2_field{104, 31};
constexpr TextField phone_field{135, 21};
constexpr TextField birthday_field{368, 9};
constexpr std::size_t caller_number_offset = 184;
constexpr std::size_t max_calls_offset = 215;

// Records read per block: 256 KiB, so that a large user file costs few
// reads while the block still fits the processor's nearer caches.
constexpr std::size_t records_per_block = 512;
constexpr std::size_t block_alignment = 4096;

using Record = std::span<const std::uint8_t, user_record_size>;

std::string field_text(Record record, TextField field) {
  return std::string(reinterpret_cast<const char*>(record.data() + field.offset), field.size);
}

std::int32_t int32_le(Record record, std::size_t offset) {
  const std::uint32_t value = static_cast<std::uint32_t>(record[offset]) |
                              static_cast<std::uint32_t>(record[offset + 1]) << 8 |
                              static_cast<std::uint32_t>(record[offset + 2]) << 16 |
                              static_cast<std::uint32_t>(record[offset + 3]) << 24;
  return static_cast<std::int32_t>(value);
}

// A blank in front of a number that is not negative, as the board's own
// number-to-text conversion writes it.
std::string counter_text(std::int32_t value) {
  const std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

}  // namespace

bool user_record_matches(Record record, std::string_view name) {
  // The whole field must be the name: what follows it may only be padding,
  // or a stored name that merely begins with the caller's would give away
  // another user's number.
  if (name.size() > name_field.size) return false;
  // Most records are turned away by their first byte, without a library
  // call: the scan looks at every record of a large file.
  if (!name.empty() && record[name_field.offset] != static_cast<std::uint8_t>(name[0])) return false;
  const char* const field = reinterpret_cast<const char*>(record.data() + name_field.offset);
  if (std::string_view(field, name.size()) != name) return false;
  for (std::size_t i = name.size(); i < name_field.size; ++i)
    if (field[i] != '\0' && field[i] != ' ') return false;
  return true;
}

void take_user_details(Record record, CallerRecord& caller) {
  caller.first_on_date = field_text(record, first_on_date_field);
  caller.first_on_time = field_text(record, first_on_time_field);
  caller.address_line1 = field_text(record, address_line1_field);
  caller.address_line2 = field_text(record, address_line2_field);
  caller.phone = field_text(record, phone_field);
  caller.caller_number = counter_text(int32_le(record, caller_number_offset));
  caller.max_calls = counter_text(int32_le(record, max_calls_offset));
  caller.birthday = field_text(record, birthday_field);
}

std::string user_file_path(std::string_view board_dir) { return std::string(board_dir) + "\\_user.ctl"; }

UserLookup find_user_details(std::string_view board_dir, CallerRecord& caller) {
  UserLookup lookup;
  std::optional<RecordFile> opened = RecordFile::open_shared(user_file_path(board_dir));
  // A missing file holds no records; it is not created, the host board owns it.
  if (!opened) return lookup;
  RecordFile& file = *opened;
  lookup.file_found = true;

  // The count is fixed at the start; a trailing partial record is never read.
  lookup.file_size = file.size();
  const std::uint64_t count = lookup.file_size / user_record_size;
  // The block starts on a page boundary: the system copies a large read
  // several times faster into a page-aligned buffer than into one a few
  // bytes off, which is where a large allocation starts. It is left
  // uninitialised (only the bytes read are looked at), and a small file's
  // block holds only its records.
  const std::size_t block_records = static_cast<std::size_t>(std::min<std::uint64_t>(records_per_block, count));
  const std::size_t block_size = block_records * user_record_size;
  const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(block_size + block_alignment);
  void* start = storage.get();
  std::size_t room = block_size + block_alignment;
  std::uint8_t* const block = static_cast<std::uint8_t*>(std::align(block_alignment, block_size, start, room));
  for (std::uint64_t first = 0; first < count; first += block_records) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_records, count - first));
    // The records counted at the start are read whole or the lookup stops:
    // a read that ends early (a fault, or the board cutting the file while it
    // is read) must not make a caller whose record lies beyond it "not found".
    file.read_counted_at(first * user_record_size, std::span<std::uint8_t>(block, wanted * user_record_size));
    for (std::size_t i = 0; i < wanted; ++i) {
      const Record record(block + i * user_record_size, user_record_size);
      if (user_record_matches(record, caller.name)) {
        take_user_details(record, caller);
        file.close();
        lookup.matched_record = first + i + 1;
        return lookup;
      }
    }
  }
  file.close();
  return lookup;
}

}  // namespace telward
