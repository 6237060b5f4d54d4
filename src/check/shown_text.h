// Text made safe to show on the sysop's terminal: the board's bytes through
// the console's code page 437 table, every control byte as an escape, so
// that no byte of a caller's name or a list line can act on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telward {

// Code page 437 bytes from the board's files: 0x00-0x1F and 0x7F as "\xHH",
// 0x80-0xFF as their code page 437 characters in UTF-8, the rest as ASCII.
std::string shown_cp437(std::string_view bytes);

// A host path or argument: valid UTF-8 is kept, control bytes and bytes of
// no valid UTF-8 sequence become "\xHH".
std::string shown_host_text(std::string_view bytes);

// A text typed at the shell (UTF-8) as the board stores it: every
// character above ASCII that code page 437 has becomes its byte. A text that
// is not valid UTF-8, or holds a character code page 437 lacks, is taken
// byte for byte as it is.
std::string typed_as_cp437(std::string_view typed);

// Columns a UTF-8 text takes (one per code point: every character the two
// functions above give is one column wide).
std::size_t text_columns(std::string_view utf8);

// The byte offset in a UTF-8 text where its column `columns` (from 0)
// begins; the text's size when it is narrower.
std::size_t offset_of_column(std::string_view utf8, std::size_t columns);

// At most `columns` columns of a UTF-8 text, "..." at the end when cut.
std::string cut_to_columns(std::string_view utf8, std::size_t columns);

}  // namespace telward
