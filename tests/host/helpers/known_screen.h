// The screen the terminal helper draws and the terminal tests expect: every
// cell byte once, frames, and the colours of the run's screens (normal,
// bright, blinking, coloured backgrounds), with the last cell written.
#pragma once

#include <string>

#include "pc/screen.h"

namespace telward::support {

inline constexpr int known_screen_first_byte_row = 3;  // rows 3 to 6, 64 bytes a row from column 9
inline constexpr int known_screen_first_byte_column = 9;

inline void draw_known_screen(Screen& screen) {
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).put_text(1, 1, "TELWARD terminal check", 0x1E);
  for (int b = 0; b < 256; ++b)
    ScreenWrite(screen).put(known_screen_first_byte_row + b / 64, known_screen_first_byte_column + b % 64,
               Cell{static_cast<std::uint8_t>(b), 0x07});
  ScreenWrite(screen).put_text(8, 10, "\xD5" + std::string(20, '\xCD') + "\xB8", 0x02);
  ScreenWrite(screen).put_text(9, 12, "25/03/1994", 0x5F);
  ScreenWrite(screen).put_text(12, 25, "\xD2\xC4\xBF  \xD2  \xC2 \xD6\xC4\xC4\xBF", 0x8E);
  ScreenWrite(screen).put_text(14, 5, "Bright white on blue", 0x1F);
  ScreenWrite(screen).put_text(15, 5, "Red on grey, blinking", 0xF4);
  ScreenWrite(screen).put_text(25, 70, "last cell>", 0x0A);
  ScreenWrite(screen).put(25, 80, Cell{0xDB, 0x0C});
  ScreenWrite(screen).set_cursor_visible(false);
}

}  // namespace telward::support
