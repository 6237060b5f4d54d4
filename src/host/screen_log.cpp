// The screen log's file (see screen_log.h). Written with plain system calls
// and fixed buffers, because the last frame may come from a signal handler.
#include "host/screen_log.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "host/robust_io.h"
#include "host/stop_signals.h"

namespace telward {

ScreenLog::ScreenLog(std::string path) : path_(std::move(path)) {}

ScreenLog::~ScreenLog() { robust_close(fd_.exchange(-1)); }

bool screen_log_enabled(const ScreenLog& log) { return !log.path_.empty(); }

int ScreenLog::open_file() {
  int fd = fd_.load();
  if (fd < 0) {
    // Without waiting: a FIFO without a reader is no log (ENXIO), and one
    // whose reader stops reading takes what it has room for.
    fd = robust_open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    fd_.store(fd);
  }
  return fd;
}

bool ScreenLog::send_rest(int fd, int wait_ms) {
  if (frame_sent_ >= frame_length_) return true;
  const WriteAllResult result = write_within(fd, buffer_.data() + frame_sent_, frame_length_ - frame_sent_, wait_ms);
  frame_sent_ += result.written;
  if (result.error == EAGAIN) return false;
  frame_sent_ = frame_length_;  // all gone, or the log failed: nothing more of it is tried
  return true;
}

void screen_log_write(ScreenLog& log, std::string_view event, const ScreenCells& cells) {
  if (!screen_log_enabled(log)) return;
  const StopSignalsBlocked held;
  std::lock_guard guard(log.writer_);
  const int fd = log.open_file();
  const int number = log.frames_.fetch_add(1) + 1;
  if (fd < 0 || !log.send_rest(fd, 0)) return;
  try {
    log.buffer_.resize(screen_log_frame_limit);
  } catch (const std::bad_alloc&) {
    return;
  }
  log.frame_length_ = format_screen_log_frame(log.buffer_.data(), number, event, cells);
  log.frame_sent_ = 0;
  log.send_rest(fd, 0);
}

void screen_log_write_last(ScreenLog& log, int exit_status, const ScreenCells& cells, int wait_ms) {
  if (!screen_log_enabled(log)) return;
  const int fd = log.open_file();
  const int number = log.frames_.fetch_add(1) + 1;
  if (fd < 0 || !log.send_rest(fd, wait_ms)) return;
  const std::size_t length = format_screen_log_exit_frame(log.last_frame_.data(), number, exit_status, cells);
  write_within(fd, log.last_frame_.data(), length, wait_ms);
}

}  // namespace telward
