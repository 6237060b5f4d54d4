// Safe display of the board's bytes and of host texts.
#include "check/shown_text.h"

#include <cstdint>

#include "text/text.h"
#include "pc/cp437.h"

namespace telward {
namespace {

bool is_control(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The length of the valid UTF-8 sequence at `at` that shows a printable
// character, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length;
  std::uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
  else return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C1 controls (U+0080 to U+009F) act on some terminals as ESC does.
  const bool c1_control = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1_control || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string shown_cp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (is_control(byte)) append_byte_escape(out, byte);
    else append_cp437(out, byte);
  }
  return out;
}

std::string shown_host_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80) {
      if (is_control(byte)) append_byte_escape(out, byte);
      else out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) {
      append_byte_escape(out, byte);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string typed_as_cp437(std::string_view typed) {
  std::string stored;
  for (std::size_t i = 0; i < typed.size();) {
    const auto byte = static_cast<std::uint8_t>(typed[i]);
    if (byte < 0x80) {
      stored += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence(typed, i);
    if (length == 0) return std::string(typed);
    char32_t code = byte & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<std::uint8_t>(typed[i + k]) & 0x3F);
    int found = -1;
    for (int candidate = 0x80; candidate <= 0xFF && found < 0; ++candidate)
      if (cp437_code_point(static_cast<std::uint8_t>(candidate)) == code) found = candidate;
    if (found < 0) return std::string(typed);
    stored += static_cast<char>(found);
    i += length;
  }
  return stored;
}

std::size_t text_columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8)
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::size_t offset_of_column(std::string_view utf8, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    if ((static_cast<std::uint8_t>(utf8[at]) & 0xC0) != 0x80) {
      if (seen == columns) return at;
      ++seen;
    }
  }
  return utf8.size();
}

std::string cut_to_columns(std::string_view utf8, std::size_t columns) {
  if (text_columns(utf8) <= columns) return std::string(utf8);
  return std::string(utf8.substr(0, offset_of_column(utf8, columns > 3 ? columns - 3 : 0))) + "...";
}

}  // namespace telward
