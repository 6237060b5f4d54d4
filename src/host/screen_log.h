// The screen log: whole-screen frames appended to a diagnostic file, one at
// every hold, as each alarm begins and once as the process ends.
//
// A frame's text is pc/screen_log_frame.h's.
//
// Who owns what: docs/architecture.md (the screen log's file).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "pc/screen.h"
#include "pc/screen_log_frame.h"

namespace telward {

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

  // False when the log has no path.
  bool enabled() const { return !path_.empty(); }

  // Appends the next frame, "@frame N <event>" and `cells`, with a single
  // write where the system allows, never waiting. The stop signals are held
  // meanwhile, so that the stop action finds no frame half made. Thread
  // safe against itself; failures (a refused memory request too) are
  // ignored.
  void write(std::string_view event, const ScreenCells& cells);

  // Appends the next frame with the event "exit S", after the rest of the
  // frame before, waiting for room at most `wait_ms` for each (the stop
  // action gives 0). Async-signal safe (no lock, no allocation): the
  // stop-signal action writes it. It must not run while another thread is
  // in write. Failures are ignored.
  void write_last(int exit_status, const ScreenCells& cells, int wait_ms);

 private:

  // The descriptor, opened at the first frame; -1 when it cannot be.
  // Async-signal safe.
  int open_file();

  // Sends what is left of buffer_'s frame, waiting for room at most
  // `wait_ms`; true when all of it has gone. Async-signal safe.
  bool send_rest(int fd, int wait_ms);

  const std::string path_;
  std::mutex writer_;              // one frame at a time (write)
  std::atomic<int> fd_{-1};        // -1 until the first frame opens it
  std::atomic<int> frames_{0};
  std::string buffer_;             // write's frame
  std::size_t frame_length_ = 0;   // of buffer_'s frame
  std::size_t frame_sent_ = 0;     // how much of it the log took
  std::array<char, screen_log_frame_limit> last_frame_{};  // the "exit S" frame's own room
};

}  // namespace telward
