// The terminal writer (see terminal_writer.h).
#include "platform/terminal_writer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/robust_io.h"
#include "platform/stop_signals.h"

namespace telward {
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

}  // namespace

void TerminalWriter::send(std::string_view bytes) {
  if (dead_.load()) return;
  const WriteAllResult result = write_all(fd_, bytes.data(), bytes.size());
  bytes_ += result.written;
  // EIO, EPIPE or a terminal that takes nothing: it counts as gone.
  if (result.error != 0) dead_.store(true);
}

void terminal_writer_open(TerminalWriter& writer, int fd) {
  writer.fd_ = fd;
  writer.settings_saved_ = ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp() &&
                           ::tcgetattr(fd, &writer.saved_settings_) == 0;
}

void terminal_writer_enter(TerminalWriter& writer, Screen& screen) {
  if (writer.settings_saved_) {
    termios quiet = writer.saved_settings_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(writer.fd_, TCSANOW, &quiet);
  }
  std::lock_guard guard(writer.lock_);
  const ScreenSnapshot snapshot = take_snapshot(screen);
  forget_resize_requests();
  writer.pending_.clear();
  append_terminal_enter(writer.pending_, writer.shadow_, snapshot.cursor_visible);
  follow_terminal_size(writer.fd_, writer.pending_, writer.shadow_);
  render_frame(writer.shadow_, snapshot, writer.pending_);
  writer.send(writer.pending_);
}

void terminal_writer_flush(TerminalWriter& writer, Screen& screen) {
  std::lock_guard guard(writer.lock_);
  if (writer.dead_.load()) return;
  const ScreenSnapshot snapshot = take_snapshot(screen);  // under the screen's lock
  writer.pending_.clear();
  if (take_resize_request()) append_terminal_redraw(writer.pending_, writer.shadow_);
  follow_terminal_size(writer.fd_, writer.pending_, writer.shadow_);
  render_frame(writer.shadow_, snapshot, writer.pending_);
  writer.send(writer.pending_);
}

void terminal_writer_bell(TerminalWriter& writer) {
  std::lock_guard guard(writer.lock_);
  writer.send("\a");
}

void terminal_writer_give_back(TerminalWriter& writer) {
  writer.send(std::string_view(terminal_leave_sequence, sizeof terminal_leave_sequence - 1));
  if (writer.settings_saved_) ::tcsetattr(writer.fd_, TCSANOW, &writer.saved_settings_);
}

std::uint64_t terminal_writer_bytes(const TerminalWriter& writer) { return writer.bytes_.load(); }

}  // namespace telward
