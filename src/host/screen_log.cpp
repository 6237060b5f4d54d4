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

void ScreenLog::write(std::string_view event, const ScreenCells& cells) {
  if (!enabled()) return;
  const StopSignalsBlocked held;
  std::lock_guard guard(writer_);
  const int fd = open_file();
  const int number = frames_.fetch_add(1) + 1;
  if (fd < 0 || !send_rest(fd, 0)) return;
  try {
    buffer_.resize(screen_log_frame_limit);
  } catch (const std::bad_alloc&) {
    return;
  }
  frame_length_ = format_screen_log_frame(buffer_.data(), number, event, cells);
  frame_sent_ = 0;
  send_rest(fd, 0);
}

void ScreenLog::write_last(int exit_status, const ScreenCells& cells, int wait_ms) {
  if (!enabled()) return;
  const int fd = open_file();
  const int number = frames_.fetch_add(1) + 1;
  if (fd < 0 || !send_rest(fd, wait_ms)) return;
  const std::size_t length = format_screen_log_exit_frame(last_frame_.data(), number, exit_status, cells);
  write_within(fd, last_frame_.data(), length, wait_ms);
}

}  // namespace telward
