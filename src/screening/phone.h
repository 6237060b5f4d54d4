// Phone number normalisation and the cleaning of the caller's text fields.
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

// The text without its leading and trailing blanks (0x20 only; tabs and
// other bytes stay).
std::string_view trim_blanks(std::string_view text);

// A copy of `source` with the bytes of `set` removed and blanks (0x20 only)
// trimmed from both ends.
std::string clean_text(std::string_view source, std::string_view set);

// clean_text with the phone strip set.
std::string normalise_phone(std::string_view stored);

}  // namespace telward
