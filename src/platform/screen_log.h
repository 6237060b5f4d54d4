// The screen log: whole-screen frames appended to a diagnostic file, one at
// every hold, as each alarm begins and once as the process ends.
//
// A frame is 51 lines, each ended by LF: "@frame N <event>", the 25 rows of
// characters in UTF-8 through the code page 437 table (80 per row), and the
// 25 rows of attribute bytes as upper-case hexadecimal (160 digits per row).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen.h"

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

// The same frame as a string.
std::string screen_log_frame(int number, std::string_view event, const ScreenCells& cells);

// Opens the log for appending, creating it when missing; -1 when it cannot.
int open_screen_log(const char* path);

// Appends one whole frame with a single write where the system allows;
// false when the file could not take it. Async-signal safe.
bool append_screen_log(int fd, const char* bytes, std::size_t length);

}  // namespace telward
