// Screen-log frames (see screen_log.h). Written with plain system calls and
// fixed buffers, because the last frame may come from a signal handler.
#include "platform/screen_log.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "platform/cp437.h"
#include "platform/robust_io.h"
#include "platform/stop_signals.h"

namespace telward {
namespace {

std::size_t put_text(char* out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = text[i];
  return text.size();
}

std::size_t put_number(char* out, int value) {
  char digits[12];
  std::size_t count = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

}  // namespace

std::size_t format_screen_log_frame(char* buffer, int number, std::string_view event, const ScreenCells& cells) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char* out = buffer;
  out += put_text(out, "@frame ");
  out += put_number(out, number);
  if (!event.empty()) {
    *out++ = ' ';
    out += put_text(out, event.substr(0, screen_log_event_limit));
  }
  *out++ = '\n';
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column)
      out += put_text(out, cp437_utf8(cells[row * screen_columns + column].character));
    *out++ = '\n';
  }
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      const std::uint8_t attribute = cells[row * screen_columns + column].attribute;
      *out++ = hex[attribute >> 4];
      *out++ = hex[attribute & 0x0F];
    }
    *out++ = '\n';
  }
  return static_cast<std::size_t>(out - buffer);
}

std::string screen_log_frame(int number, std::string_view event, const ScreenCells& cells) {
  std::string frame(screen_log_frame_limit, '\0');
  frame.resize(format_screen_log_frame(frame.data(), number, event, cells));
  return frame;
}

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
  char event[16] = "exit ";
  const std::size_t event_length = 5 + put_number(event + 5, exit_status);
  const std::size_t length =
      format_screen_log_frame(log.last_frame_.data(), number, std::string_view(event, event_length), cells);
  write_within(fd, log.last_frame_.data(), length, wait_ms);
}

}  // namespace telward
