// Message control file writer and reader for tests (see message_records.h).
#include "support/message_records.h"

#include <algorithm>
#include <stdexcept>

#include "support/file_bytes.h"

namespace telward::support {
namespace {

void place_text(std::string& record, std::size_t offset, std::size_t text_size, std::string_view text) {
  record.replace(offset, std::min(text.size(), text_size), text.substr(0, text_size));
}

void place_int16(std::string& record, std::size_t offset, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<char>(bits & 0xFF);
  record[offset + 1] = static_cast<char>(bits >> 8);
}

std::int16_t take_int16(std::string_view record, std::size_t offset) {
  const auto low = static_cast<std::uint8_t>(record[offset]);
  const auto high = static_cast<std::uint8_t>(record[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

std::string take_text(std::string_view record, std::size_t offset, std::size_t size) {
  const std::string_view field = record.substr(offset, size);
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::string message_header_bytes(const MessageHeader& header) {
  std::string record(message_header_size, '\0');
  record[0] = static_cast<char>(header.lead);
  place_int16(record, 1, header.number);
  place_text(record, 3, 31, header.sender);
  place_text(record, 34, 31, header.recipient);
  place_text(record, 65, 31, header.subject);
  place_text(record, 96, 8, header.date_text);
  place_int16(record, 105, header.net);
  place_text(record, 107, 5, header.time_text);
  record[113] = static_cast<char>(header.weekday);
  place_int16(record, 116, header.node);
  record[118] = static_cast<char>(header.flag);
  return record;
}

std::string message_control_bytes(const std::vector<std::int16_t>& numbers) {
  std::string bytes;
  for (const auto number : numbers) {
    MessageHeader header;
    header.number = number;
    bytes += message_header_bytes(header);
  }
  return bytes;
}

void write_message_control(const std::string& path, const std::vector<std::int16_t>& numbers) {
  write_file(path, message_control_bytes(numbers));
}

void write_message_control(const std::string& path, const std::vector<MessageHeader>& headers) {
  std::string bytes;
  for (const auto& header : headers) bytes += message_header_bytes(header);
  write_file(path, bytes);
}

MessageHeader parse_message_header(std::string_view record) {
  if (record.size() < message_header_size) throw std::invalid_argument("short message header record");
  MessageHeader header;
  header.lead = static_cast<std::uint8_t>(record[0]);
  header.number = take_int16(record, 1);
  header.sender = take_text(record, 3, 31);
  header.recipient = take_text(record, 34, 31);
  header.subject = take_text(record, 65, 31);
  header.date_text = take_text(record, 96, 9);
  header.net = take_int16(record, 105);
  header.time_text = take_text(record, 107, 6);
  header.weekday = static_cast<std::uint8_t>(record[113]);
  header.node = take_int16(record, 116);
  header.flag = static_cast<std::uint8_t>(record[118]);
  return header;
}

std::vector<MessageHeader> read_message_control(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<MessageHeader> headers;
  for (std::size_t offset = 0; offset + message_header_size <= bytes.size(); offset += message_header_size)
    headers.push_back(parse_message_header(std::string_view(bytes).substr(offset, message_header_size)));
  return headers;
}

}  // namespace telward::support
