// The message control file MESSAGE.CTL: its 128-byte header records, the
// date and time stamps they carry, and the choice of the next message number.
#include <algorithm>
#include <cstdio>

#include "text/text.h"
#include "msgbase/message_base.h"

namespace telward {
namespace {

constexpr std::size_t name_field_size = 31;
constexpr std::size_t sender_offset = 3;

void put_byte(std::array<std::uint8_t, message_record_size>& bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
}

void put_int16(std::array<std::uint8_t, message_record_size>& bytes, std::size_t offset, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<std::uint8_t>(bits & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

// The text's bytes, cut to `text_size`, then 0 bytes to the end of the
// field. The record starts zeroed, so only the text needs copying.
void put_text(std::array<std::uint8_t, message_record_size>& bytes, std::size_t offset,
              std::size_t text_size, std::string_view text) {
  const std::size_t length = std::min(text.size(), text_size);
  for (std::size_t i = 0; i < length; ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

// Two digits, a leading zero shown as a blank.
std::string blank_led(int value) {
  std::string text = two_digits(value);
  if (text[0] == '0') text[0] = ' ';
  return text;
}

}  // namespace

std::array<std::uint8_t, message_record_size> encode_message_record(const MessageControlRecord& record) {
  std::array<std::uint8_t, message_record_size> bytes{};
  put_byte(bytes, 0, record.lead);
  put_int16(bytes, 1, record.number);
  put_text(bytes, sender_offset, name_field_size, record.sender);
  put_text(bytes, 34, name_field_size, record.recipient);
  put_text(bytes, 65, name_field_size, record.subject);
  put_text(bytes, 96, 8, record.date_text);  // 8 characters and a 0 byte
  put_int16(bytes, 105, record.net);
  put_text(bytes, 107, 5, record.time_text);  // 5 characters and a 0 byte
  put_byte(bytes, 113, record.weekday);
  // 114 and 115 stay 0.
  put_int16(bytes, 116, record.node);
  put_byte(bytes, 118, record.flag);
  // 119, the six bytes from 120, and the integer at 126 stay 0.
  return bytes;
}

std::int16_t message_record_number(std::span<const std::uint8_t> record) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(record[1] | (record[2] << 8)));
}

DateStamp stamp_date(const DateTime& today) {
  DateStamp stamp;
  stamp.date_text = blank_led(today.month) + "-" + two_digits(today.day) + "-" + two_digits(today.year);
  stamp.weekday = static_cast<std::uint8_t>(today.weekday + 1);
  return stamp;
}

std::string message_control_path(std::string_view message_dir) {
  return std::string(message_dir) + "\\MESSAGE.CTL";
}

std::string message_time_text(const DateTime& now) {
  const std::string hour = now.hour == 0 ? std::string("24") : blank_led(now.hour);
  return hour + ":" + two_digits(now.minute);
}

std::optional<int> next_message_number(std::optional<std::int16_t> last) {
  // An empty control file has no last record; its first message is 1.
  if (!last) return 1;
  // The next number must fit the field and name a message text file.
  if (*last < 0 || *last >= highest_message_number) return std::nullopt;
  return *last + 1;
}

MessageControlSummary read_message_control_summary(std::string_view message_dir) {
  MessageControlSummary summary;
  std::optional<RecordFile> opened = RecordFile::open_shared(message_control_path(message_dir));
  if (!opened) return summary;
  summary.found = true;
  summary.size = opened->size();
  const std::uint64_t count = summary.size / message_record_size;
  if (count > 0) {
    // Read as the posting reads it: a last record that cannot be read whole
    // stops the posting, so it is no number here either.
    std::array<std::uint8_t, message_record_size> last{};
    opened->read_counted_at((count - 1) * message_record_size, last);
    summary.last_number = message_record_number(last);
  }
  opened->close();
  return summary;
}

int next_message_number(RecordFile& control) {
  // Only whole records count: bytes after the last one are overwritten.
  const std::uint64_t count = control.size() / message_record_size;
  std::optional<std::int16_t> last_number;
  if (count > 0) {
    std::array<std::uint8_t, message_record_size> last{};
    control.read_counted_at((count - 1) * message_record_size, last);
    last_number = message_record_number(last);
  }
  const std::optional<int> next = next_message_number(last_number);
  if (!next)
    raise_failure(stop_text::bad_record_number, Operation::number_record, control.formed(), control.path());
  return *next;
}

bool header_settles(std::span<const std::uint8_t> record, int number, std::string_view sender) {
  if (record.size() != message_record_size || message_record_number(record) != number) return false;
  MessageControlRecord sender_only;
  sender_only.sender = std::string(sender);
  const auto expected = encode_message_record(sender_only);
  return std::equal(expected.begin() + sender_offset, expected.begin() + sender_offset + name_field_size,
                    record.begin() + sender_offset);
}

bool holds_header(RecordFile& control, int number, std::string_view sender) {
  constexpr std::uint64_t records_per_block = 64;
  std::array<std::uint8_t, records_per_block * message_record_size> block{};
  std::uint64_t end = control.size() / message_record_size;
  while (end > 0) {
    const std::uint64_t first = end > records_per_block ? end - records_per_block : 0;
    const std::span<std::uint8_t> records(block.data(), (end - first) * message_record_size);
    control.read_counted_at(first * message_record_size, records);
    for (std::uint64_t k = end; k-- > first;) {
      const auto record = records.subspan((k - first) * message_record_size, message_record_size);
      const std::int16_t found = message_record_number(record);
      if (found == number) return header_settles(record, number, sender);
      if (found < number) return false;  // numbers rise through the file
    }
    end = first;
  }
  return false;
}

int append_message_header(RecordFile& control, std::string_view recipient, std::string_view sender,
                          std::string_view subject, const DateStamp& stamp, const TimeSource& now) {
  const int number = next_message_number(control);
  const std::uint64_t count = control.size() / message_record_size;

  MessageControlRecord record;
  record.number = static_cast<std::int16_t>(number);
  record.sender = std::string(sender);
  record.recipient = std::string(recipient);
  record.subject = std::string(subject);
  record.date_text = stamp.date_text;
  record.time_text = message_time_text(now());
  record.weekday = stamp.weekday;
  control.write_at(count * message_record_size, encode_message_record(record));
  return number;
}

}  // namespace telward
