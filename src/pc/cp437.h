// Code page 437 as the terminal and the screen log show it: every cell byte
// has a printable character, so no byte of a caller's text can ever reach the
// terminal as a control code.
//
// Who owns what: docs/architecture.md. A pure table: every operation is
// thread safe and async-signal safe (the screen log's last frame is
// formatted in a signal handler) and cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telward {

// The character a cell byte shows: 0x00 a blank, 0x01-0x1F and 0x7F their
// pictures, 0x20-0x7E ASCII, 0x80-0xFF the letters and line drawing.
char32_t cp437_code_point(std::uint8_t byte);

// The same character in UTF-8 (1 to 3 bytes, never below 0x20), a view of
// static storage.
std::string_view cp437_utf8(std::uint8_t byte);

// Appends that UTF-8 form to `out` (which may allocate: not in a handler).
inline void append_cp437(std::string& out, std::uint8_t byte) { out += cp437_utf8(byte); }

}  // namespace telward
