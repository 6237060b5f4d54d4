// The record writer of a Linux console's screen as its vcsa device reads:
// rows, columns, cursor column, cursor row (from 0), then a character byte
// and an attribute byte per cell. The tests' stand-in for /dev/vcsaN.
#pragma once

#include <cstdint>
#include <string>

namespace telward::support {

// A screen whose cells differ one from the next (characters and attributes
// both), so that a screen put back in the wrong place or half shows.
inline std::string console_screen_bytes(int rows, int columns, int cursor_column, int cursor_row,
                                        char first = 'a') {
  std::string bytes;
  bytes += static_cast<char>(rows);
  bytes += static_cast<char>(columns);
  bytes += static_cast<char>(cursor_column);
  bytes += static_cast<char>(cursor_row);
  for (int k = 0; k < rows * columns; ++k) {
    bytes += static_cast<char>(first + k % 26);
    bytes += static_cast<char>(static_cast<std::uint8_t>(k * 7 + 1));
  }
  return bytes;
}

}  // namespace telward::support
