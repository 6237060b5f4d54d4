// The screen log's frame, as text: 51 lines, each ended by LF: "@frame N
// <event>", the 25 rows of characters in UTF-8 through the code page 437
// table (80 per row), and the 25 rows of attribute bytes as upper-case
// hexadecimal (160 digits per row). The file that holds the frames is
// host/screen_log.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/screen.h"

namespace telward {

// The longest event text a frame header carries; longer ones are cut.
inline constexpr std::size_t screen_log_event_limit = 64;
// Room for the largest frame: header, 25 rows of up to 3 bytes per cell,
// 25 rows of 160 digits, each line with its LF.
inline constexpr std::size_t screen_log_frame_limit =
    32 + screen_log_event_limit + screen_rows * (screen_columns * 3 + 1) + screen_rows * (screen_columns * 2 + 1);

// Formats frame `number` into `buffer` (screen_log_frame_limit bytes) and
// returns its length. Allocates nothing and takes no lock, so a signal
// handler may use it.
std::size_t format_screen_log_frame(char* buffer, int number, std::string_view event, const ScreenCells& cells);

// format_screen_log_frame with the event "exit S", for the last frame (as
// free of allocation and locks).
std::size_t format_screen_log_exit_frame(char* buffer, int number, int exit_status, const ScreenCells& cells);

// The same frame as a string.
std::string screen_log_frame(int number, std::string_view event, const ScreenCells& cells);

}  // namespace telward
