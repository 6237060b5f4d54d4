// The intent line of the report file: composed by the posting run, read back
// by the next run that finds the file (see posting_intent.h).
#include "report/posting_intent.h"

#include <cstdint>


namespace telward {
namespace {

constexpr std::string_view message_key = " message=";
constexpr std::string_view bytes_key = " bytes=";
constexpr std::string_view sender_key = " sender=";
constexpr std::size_t sender_field_size = 31;
constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A decimal number at the front of `text`, without a leading zero (a lone 0
// is allowed), at most `highest`; the digits are taken off `text`.
std::optional<std::uint64_t> take_number(std::string_view& text, std::uint64_t highest) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
    if (value > (highest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

std::string posting_intent_line(const PostingIntent& intent) {
  std::string line(posting_intent_mark);
  line += message_key;
  line += std::to_string(intent.message);
  line += bytes_key;
  line += std::to_string(intent.bytes);
  line += sender_key;
  const std::string_view sender = std::string_view(intent.sender).substr(0, sender_field_size);
  for (const char byte : sender) {
    const auto bits = static_cast<unsigned char>(byte);
    line += hex_digits[bits >> 4];
    line += hex_digits[bits & 0x0F];
  }
  return line;
}

std::optional<PostingIntent> parse_posting_intent(std::string_view line) {
  if (line.size() > posting_intent_max_size) return std::nullopt;
  PostingIntent intent;
  if (!take(line, posting_intent_mark) || !take(line, message_key)) return std::nullopt;
  const std::optional<std::uint64_t> message = take_number(line, 32767);
  if (!message || *message == 0 || !take(line, bytes_key)) return std::nullopt;
  const std::optional<std::uint64_t> bytes = take_number(line, UINT64_MAX);
  if (!bytes || !take(line, sender_key)) return std::nullopt;
  if (line.size() % 2 != 0 || line.size() > 2 * sender_field_size) return std::nullopt;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int high = hex_value(line[i]);
    const int low = hex_value(line[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    intent.sender += static_cast<char>(high * 16 + low);
  }
  intent.message = static_cast<int>(*message);
  intent.bytes = *bytes;
  return intent;
}

}  // namespace telward
