// The shared text helpers: removing a set of bytes in place, trimming blanks
// (0x20 only), the cleaning built from both, centring and two digits.
#include "text/text.h"

#include <array>

#include "pc/failure.h"

namespace telward {
namespace {

// The longest text the run handles; the count must fit in 16 bits.
constexpr std::size_t longest_text = 32767;

}  // namespace

// One pass that moves every kept byte forward over the removed ones; the
// result equals removing the set's bytes one at a time, rescanning each time.
std::uint16_t strip_chars(std::span<char> text, std::string_view set) {
  if (text.size() > longest_text) raise_failure(stop_text::out_of_string_space, Operation::memory);
  if (text.empty()) return 0;
  if (set.empty()) return static_cast<std::uint16_t>(text.size());

  std::array<bool, 256> removed{};
  for (const char c : set) removed[static_cast<unsigned char>(c)] = true;
  std::size_t kept = 0;
  for (const char c : text) {
    if (!removed[static_cast<unsigned char>(c)]) text[kept++] = c;
  }
  return static_cast<std::uint16_t>(kept);
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view trim_trailing_blanks(std::string_view text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

std::string clean_text(std::string_view source, std::string_view set) {
  std::string work(source);
  work.resize(strip_chars(work, set));
  return std::string(trim_blanks(work));
}

std::string normalise_phone(std::string_view stored) { return clean_text(stored, phone_strip_set); }

std::string centre_text(std::string_view text, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string result(w, ' ');
  result.replace((w - text.size()) / 2, text.size(), text);
  return result;
}

void put_two_digits(char* text, int value) {
  text[0] = static_cast<char>('0' + value / 10 % 10);
  text[1] = static_cast<char>('0' + value % 10);
}

std::string two_digits(int value) {
  std::string text(2, '0');
  put_two_digits(text.data(), value);
  return text;
}

void append_byte_escape(std::string& out, std::uint8_t byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

std::string escape_unprintable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte <= 0x7E) out += c;
    else append_byte_escape(out, byte);
  }
  return out;
}

}  // namespace telward
