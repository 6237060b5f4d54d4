// A writer and reader of message control files (MESSAGE.CTL) for tests and
// sample boards. It lays the 128-byte header records out field by field on
// its own, independently of the program's encoder, so that tests can build a
// message base and check what the program wrote into one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telward::support {

inline constexpr std::size_t message_header_size = 128;

// The fields of one header record. The defaults are those of a message the
// program posts, with a fixed date and time.
struct MessageHeader {
  std::uint8_t lead = 0;
  std::int16_t number = 1;
  std::string sender = "A CALLER";
  std::string recipient = "THE SYSOP";
  std::string subject = "My Phone No Is Banned";
  std::string date_text = " 3-05-94";  // 8 characters
  std::int16_t net = 0;
  std::string time_text = "14:30";     // 5 characters
  std::uint8_t weekday = 7;            // 1 = Sunday ... 7 = Saturday
  std::int16_t node = 0;
  std::uint8_t flag = 1;
};

// The 128 bytes of one record: text fields of 31 bytes (cut, then 0 bytes),
// the date in 9 bytes and the time in 6 (each text cut to 8 or 5 and ended
// by 0 bytes), integers little-endian, every other byte 0.
std::string message_header_bytes(const MessageHeader& header);

// A control file's bytes: one record per number, in order, the other fields
// at their defaults.
std::string message_control_bytes(const std::vector<std::int16_t>& numbers);
// Writes such a file at a host path (replacing it).
void write_message_control(const std::string& path, const std::vector<std::int16_t>& numbers);
void write_message_control(const std::string& path, const std::vector<MessageHeader>& headers);

// One record read back: text fields up to their first 0 byte. The record
// must hold 128 bytes.
MessageHeader parse_message_header(std::string_view record);
// Every whole record of the file at a host path (none when it is missing).
std::vector<MessageHeader> read_message_control(const std::string& path);

}  // namespace telward::support
