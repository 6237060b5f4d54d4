// The text helpers every part of the run shares: removing a set of bytes,
// trimming blanks, cleaning the caller's fields, normalising a phone number,
// centring a text, writing two digits, and escaping bytes for standard
// error. Texts are byte strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telward {

// NUL, blank, "(", ")", "-": what a phone number loses.
inline constexpr std::string_view phone_strip_set{"\0 ()-", 5};
// NUL only: what the caller's other text fields lose.
inline constexpr std::string_view field_strip_set{"\0", 1};

// Removes, in place, every byte of `text` that occurs in `set`; returns the
// count of bytes kept, which stand at the front of `text`. Allocates nothing.
std::uint16_t strip_chars(std::span<char> text, std::string_view set);

// The text without its leading and trailing blanks, or without its trailing
// blanks only (0x20 only; tabs and other bytes stay).
std::string_view trim_blanks(std::string_view text);
std::string_view trim_trailing_blanks(std::string_view text);

// A copy of `source` with the bytes of `set` removed and blanks (0x20 only)
// trimmed from both ends.
std::string clean_text(std::string_view source, std::string_view set);

// clean_text with the phone strip set.
std::string normalise_phone(std::string_view stored);

// The text centred in `width` blanks (the extra blank of an odd margin on
// the right), or its first `width` bytes when it does not fit.
std::string centre_text(std::string_view text, int width);

// The last two decimal digits of a value that is not negative, a leading
// zero kept ("07"). put_two_digits writes them to text[0] and text[1] and
// allocates nothing (the clock's timer thread uses it).
void put_two_digits(char* text, int value);
std::string two_digits(int value);

// Appends `byte` as "\xHH" (two upper-case hexadecimal digits).
void append_byte_escape(std::string& out, std::uint8_t byte);

// A path or value as standard error shows it: printable ASCII (0x20-0x7E)
// as it is, every control byte and every byte above 0x7E (code page 437
// letters, UTF-8, C1 controls such as 0x9B) as "\xHH", so that nothing
// from the board's files or the environment can act on the sysop's
// terminal (an escape sequence in a path, OSC 52).
std::string escape_unprintable(std::string_view bytes);

}  // namespace telward
