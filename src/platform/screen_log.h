// The screen log: whole-screen frames appended to a diagnostic file, one at
// every hold, as each alarm begins and once as the process ends.
//
// A frame is 51 lines, each ended by LF: "@frame N <event>", the 25 rows of
// characters in UTF-8 through the code page 437 table (80 per row), and the
// 25 rows of attribute bytes as upper-case hexadecimal (160 digits per row).
//
// Who may touch what: the screen log's file and its descriptor belong to
// this module alone (a ScreenLog opens, writes and closes it). It reads the
// screen's cells only as a copy its caller hands in; it touches no terminal
// and no signal.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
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

// One run's screen log. The file is opened for appending (created when
// missing) at the first frame, so that a run that writes none leaves no
// file; frames are numbered from 1 in each run. A log that cannot be opened
// or written is left out: it is a diagnostic, never a reason to stop.
//
// The log never holds the run: it is opened and written without waiting
// (a FIFO nobody reads, a pipe whose reader stopped). A frame the log does
// not take whole keeps its rest, which goes before anything else; a frame
// that finds such a rest still waiting is dropped (its number is used, so
// that a reader sees the gap).
class ScreenLog {
 public:
  explicit ScreenLog(std::string path);  // empty: no log, every frame is left out
  ~ScreenLog();                          // closes the file
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

 private:
  friend bool screen_log_enabled(const ScreenLog& log);
  friend void screen_log_write(ScreenLog& log, std::string_view event, const ScreenCells& cells);
  friend void screen_log_write_last(ScreenLog& log, int exit_status, const ScreenCells& cells, int wait_ms);

  // The descriptor, opened at the first frame; -1 when it cannot be.
  // Async-signal safe.
  int open_file();

  // Sends what is left of buffer_'s frame, waiting for room at most
  // `wait_ms`; true when all of it has gone. Async-signal safe.
  bool send_rest(int fd, int wait_ms);

  const std::string path_;
  std::mutex writer_;              // one frame at a time (screen_log_write)
  std::atomic<int> fd_{-1};        // -1 until the first frame opens it
  std::atomic<int> frames_{0};
  std::string buffer_;             // screen_log_write's frame
  std::size_t frame_length_ = 0;   // of buffer_'s frame
  std::size_t frame_sent_ = 0;     // how much of it the log took
  std::array<char, screen_log_frame_limit> last_frame_{};  // the "exit S" frame's own room
};

// False when the log has no path.
bool screen_log_enabled(const ScreenLog& log);

// Appends the next frame, "@frame N <event>" and `cells`, with a single
// write where the system allows, never waiting. The stop signals are held
// meanwhile, so that the stop action finds no frame half made. Thread safe
// against itself; failures (a refused memory request too) are ignored.
void screen_log_write(ScreenLog& log, std::string_view event, const ScreenCells& cells);

// Appends the next frame with the event "exit S", after the rest of the
// frame before, waiting for room at most `wait_ms` for each (the stop
// action gives 0). Async-signal safe (no lock, no allocation): the
// stop-signal action writes it. It must not run while another thread is in
// screen_log_write. Failures are ignored.
void screen_log_write_last(ScreenLog& log, int exit_status, const ScreenCells& cells, int wait_ms);

}  // namespace telward
