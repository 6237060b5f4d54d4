// POSIX implementation of the console terminal device (see terminal_device.h).
#include "host/terminal_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/robust_io.h"

namespace telward {

TerminalDevice::TerminalDevice(TerminalDevice&& other) noexcept
    : fd(other.fd), terminal(other.terminal), problem(std::move(other.problem)) {
  other.fd = -1;
}

TerminalDevice& TerminalDevice::operator=(TerminalDevice&& other) noexcept {
  if (this != &other) {
    robust_close(fd);
    fd = other.fd;
    terminal = other.terminal;
    problem = std::move(other.problem);
    other.fd = -1;
  }
  return *this;
}

TerminalDevice::~TerminalDevice() {
  robust_close(fd);
}

TerminalDevice open_terminal_device(std::string_view path) {
  TerminalDevice device;
  // A path with a NUL byte would name another file once handed to the
  // system; an empty one names none.
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    device.problem = std::strerror(ENOENT);
    return device;
  }
  const std::string name(path);
  // Opened without waiting: a serial line without carrier would otherwise
  // hold the run at the open. The writer copes with a full terminal itself,
  // so the descriptor goes back to blocking writes once it is open.
  const int fd = robust_open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    device.problem = std::strerror(errno);
    return device;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  device.fd = fd;
  device.terminal = ::isatty(fd) == 1;
  return device;
}

bool is_terminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

int terminal_columns(int fd) {
  winsize size{};
  if (!is_terminal(fd) || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool same_terminal(int fd_a, int fd_b) {
  if (!is_terminal(fd_a) || !is_terminal(fd_b)) return false;
  struct stat a, b;
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  // A terminal is a character device; two names of it share its number.
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

}  // namespace telward
