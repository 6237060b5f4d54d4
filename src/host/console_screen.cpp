// The console's screen through its vcsa device (see console_screen.h).
#include "host/console_screen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/robust_io.h"

namespace telward {
namespace {

constexpr std::size_t header_size = 4;  // rows, columns, cursor column, cursor row

// Reads `count` bytes from `offset`; false on an error or an early end.
bool read_exactly(int fd, char* buffer, std::size_t count, off_t offset) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = robust_pread(fd, buffer + got, count - got, offset + static_cast<off_t>(got));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SavedConsoleScreen::~SavedConsoleScreen() { robust_close(fd_); }

bool SavedConsoleScreen::save(const std::string& device) {
  if (fd_ >= 0) return true;
  // Opened without waiting, and then looked at: a FIFO in the device's
  // place must not hold the run, and only a device (or, in the tests, a
  // file standing in for one) holds a screen.
  const int fd = robust_open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  struct stat kind {};
  char header[header_size];
  if (::fstat(fd, &kind) != 0 || !(S_ISCHR(kind.st_mode) || S_ISREG(kind.st_mode)) ||
      !read_exactly(fd, header, header_size, 0)) {
    problem_ = "it reads as no screen";
    robust_close(fd);
    return false;
  }
  const std::size_t rows = static_cast<unsigned char>(header[0]);
  const std::size_t columns = static_cast<unsigned char>(header[1]);
  bytes_.assign(header, header_size);
  bytes_.resize(header_size + 2 * rows * columns);
  if (rows == 0 || columns == 0 || !read_exactly(fd, bytes_.data() + header_size, bytes_.size() - header_size,
                                                 static_cast<off_t>(header_size))) {
    problem_ = "it reads as no screen";
    bytes_.clear();
    robust_close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SavedConsoleScreen::restore() {
  if (fd_ < 0 || restored_) return false;
  restored_ = true;
  std::size_t written = 0;
  while (written < bytes_.size()) {
    const ssize_t n = robust_pwrite(fd_, bytes_.data() + written, bytes_.size() - written,
                                    static_cast<off_t>(written));
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace telward
