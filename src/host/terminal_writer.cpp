// The terminal writer (see terminal_writer.h).
#include "host/terminal_writer.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "host/robust_io.h"
#include "host/stop_safety.h"
#include "host/stop_signals.h"

namespace telward {

// One frame or bell: the stop signals held on this thread and the writer's
// lock. Sending (the rendering and the writes, which never wait) is marked
// busy for giving back to wait for; taking the screen's snapshot, which may
// wait for the screen's lock, is not, since the stop action may have
// interrupted the run's thread while it holds that lock.
struct DrawingTurn {
  const StopSignalsBlocked held;
  const std::lock_guard<std::mutex> guard;
  TerminalWriter& writer;
  bool sending = false;

  explicit DrawingTurn(TerminalWriter& w) : guard(w.lock_), writer(w) {}
  ~DrawingTurn() {
    if (sending) writer.busy_.store(false);
  }
  DrawingTurn(const DrawingTurn&) = delete;
  DrawingTurn& operator=(const DrawingTurn&) = delete;

  bool drawing() const { return !writer.off_.load() && !writer.dead_.load(); }

  // Marks the turn busy; false when nothing is to be sent (the writer is
  // off or the terminal dead). Busy is marked before looking at off_, and
  // off_ set before looking at busy_ when giving back (both sequentially
  // consistent): either this turn sees the writer off, or giving back sees
  // it busy and waits.
  bool start_sending() {
    writer.busy_.store(true);
    sending = true;
    return drawing();
  }
};

namespace {

// Clips the drawing to the terminal's size as it is now. Asked at every
// flush: a terminal named by path is not the process's own, and its resizing
// sends no SIGWINCH. Anything that is not a terminal (a file, a pipe) has no
// size and gets the whole screen.
void follow_terminal_size(int fd, std::string& out, TerminalShadow& shadow) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  set_terminal_size(out, shadow, size.ws_row, size.ws_col);
}

void sleep_a_millisecond() {
  const timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

void TerminalWriter::send(std::string_view bytes) {
  if (dead_.load()) return;
  const WriteAllResult result = write_within(fd_, bytes.data(), bytes.size(), 0);
  bytes_ += result.written;
  if (result.error == EAGAIN) {
    backlog_.assign(bytes.substr(result.written));
    backlog_sent_ = 0;
    behind_.store(true);
  } else if (result.error != 0) {
    dead_.store(true);  // EIO, EPIPE: the terminal is gone
  }
}

void TerminalWriter::send_frame(const ScreenSnapshot& snapshot, FrameStart start) {
  try {
    pending_.clear();
    if (start == FrameStart::enter) append_terminal_enter(pending_, shadow_, snapshot.cursor_visible);
    if (start == FrameStart::redraw) append_terminal_redraw(pending_, shadow_);
    follow_terminal_size(fd_, pending_, shadow_);
    render_frame(shadow_, snapshot, pending_);
    send(pending_);
  } catch (const std::bad_alloc&) {
    // What was made of the frame is lost; the next one draws everything.
    redraw_ = true;
    behind_.store(true);
  }
}

bool TerminalWriter::send_backlog(int wait_ms) {
  if (backlog_sent_ < backlog_.size()) {
    const WriteAllResult result =
        write_within(fd_, backlog_.data() + backlog_sent_, backlog_.size() - backlog_sent_, wait_ms);
    bytes_ += result.written;
    backlog_sent_ += result.written;
    if (result.error == EAGAIN) return false;
    if (result.error != 0) {
      dead_.store(true);
      return false;
    }
  }
  backlog_.clear();  // keeps its room: no allocation, no release
  backlog_sent_ = 0;
  return true;
}

void TerminalWriter::open(int fd, const TerminalCapabilities& type, const std::string& screen_device) {
  fd_ = shared_fd_ = fd;
  shadow_.capabilities = type;
  // Without an alternate screen the console's own cells would be lost
  // under the drawing: they are read now and written back at the end.
  if (!type.alternate_screen && !screen_device.empty()) saved_screen_.save(screen_device);
  screen_return_ = telward::screen_return(type, saved_screen_.saved());
  leave_ = terminal_leave_bytes(type, screen_return_);
  settings_saved_ = ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp() &&
                           ::tcgetattr(fd, &saved_settings_) == 0;
  // A terminal that could only be written with blocking writes could hold
  // the run: it gets nothing.
  if (writes_.begin(fd)) fd_ = writes_.fd();
  else dead_.store(true);
}

void TerminalWriter::enter(Screen& screen) {
  if (settings_saved_) {
    termios quiet = saved_settings_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(fd_, TCSANOW, &quiet);
  }
  DrawingTurn turn(*this);
  if (!turn.drawing()) return;
  const ScreenSnapshot snapshot = screen.take_snapshot();
  forget_resize_requests();
  if (!turn.start_sending()) return;
  send_frame(snapshot, FrameStart::enter);
}

void TerminalWriter::flush(Screen& screen) {
  DrawingTurn turn(*this);
  if (!turn.drawing()) return;
  const ScreenSnapshot snapshot = screen.take_snapshot();  // under the screen's lock
  const bool resized = take_resize_request();
  if (!turn.start_sending()) return;
  if (!send_backlog(0)) {
    redraw_ = true;  // this frame is dropped
    return;
  }
  const bool whole = resized || redraw_;
  redraw_ = false;
  behind_.store(false);
  send_frame(snapshot, whole ? FrameStart::redraw : FrameStart::changes);
}

bool TerminalWriter::behind() const { return behind_.load(); }

void TerminalWriter::bell() {
  DrawingTurn turn(*this);
  if (turn.start_sending() && send_backlog(0)) send("\a");
}

void TerminalWriter::give_back() {
  if (fd_ < 0 || off_.exchange(true)) return;
  int waited = 0;
  while (busy_.load() && waited < give_back_wait_ms) {
    sleep_a_millisecond();
    ++waited;
  }
  // A turn still busy after that holds the backlog: only the settings are
  // given back then.
  if (!busy_.load() && !dead_.load()) {
    const int wait_ms = give_back_wait_ms - waited;
    if (send_backlog(wait_ms)) {
      const WriteAllResult result = write_within(fd_, leave_.data(), leave_.size(), wait_ms);
      bytes_ += result.written;
    }
  }
  // Switched off, and the terminal has taken what it will: only now can
  // the console's own cells and cursor go back without a frame drawn over
  // them.
  saved_screen_.restore();
  if (settings_saved_) ::tcsetattr(fd_, TCSANOW, &saved_settings_);
  writes_.end();
}

void TerminalWriter::say(std::string_view text) {
  if (fd_ < 0 || !off_.load() || dead_.load()) return;
  // The stop signals wait: a stop that ended the process while the shared
  // descriptor was non-blocking would leave it so for the shell.
  const StopSignalsBlocked held;
  write_shared(shared_fd_, text.data(), text.size());
}

std::uint64_t TerminalWriter::bytes() const { return bytes_.load(); }

}  // namespace telward
