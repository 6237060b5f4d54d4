// The retried system calls and the write-all loop (see robust_io.h).
#include "host/robust_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/host_time.h"
#include "host/stop_safety.h"

namespace telward {
namespace {

// How long write_all waits for a full descriptor to take bytes again.
constexpr int stall_wait_ms = 1000;

// Runs `call` again while it fails with EINTR.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result < 0 && errno == EINTR) continue;
    return result;
  }
}

// Waits for room to write; false when none came in time or polling failed.
bool wait_for_room(int fd, int wait_ms) {
  pollfd ready{fd, POLLOUT, 0};
  return retry_interrupted([&] { return ::poll(&ready, 1, wait_ms); }) > 0;
}

// Milliseconds on the monotonic clock (async-signal safe).
long long monotonic_ms() { return static_cast<long long>(monotonic_seconds() * 1000); }

// Writes until all of `count` bytes are written or a write fails; a full
// descriptor is waited for as long as `next_wait` says each time it fills
// (milliseconds; 0: no more waiting).
template <typename NextWait>
WriteAllResult write_waiting(int fd, const void* bytes, std::size_t count, NextWait next_wait) {
  const char* next = static_cast<const char*>(bytes);
  WriteAllResult result;
  while (result.written < count) {
    const ssize_t put = robust_write(fd, next + result.written, count - result.written);
    if (put > 0) {
      result.written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int wait_ms = next_wait();
      if (wait_ms > 0 && wait_for_room(fd, wait_ms)) continue;
      result.error = EAGAIN;
      return result;
    }
    result.error = put == 0 ? ENOSPC : errno;
    return result;
  }
  return result;
}

// "/proc/self/fd/N" for descriptor `fd` (not negative), formed without
// stdio, which is not async-signal safe.
void proc_fd_path(int fd, char (&path)[32]) {
  static constexpr char front[] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  unsigned value = static_cast<unsigned>(fd);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::size_t at = 0;
  for (const char c : std::string_view(front)) path[at++] = c;
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
}

}  // namespace

int robust_open(const char* path, int flags, mode_t mode) {
  return retry_interrupted([&] { return ::open(path, flags, mode); });
}

ssize_t robust_read(int fd, void* buffer, std::size_t count) {
  return retry_interrupted([&] { return ::read(fd, buffer, count); });
}

ssize_t robust_pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return retry_interrupted([&] { return ::pread(fd, buffer, count, offset); });
}

ssize_t robust_write(int fd, const void* bytes, std::size_t count) {
  return retry_interrupted([&] { return ::write(fd, bytes, count); });
}

ssize_t robust_pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
  return retry_interrupted([&] { return ::pwrite(fd, bytes, count, offset); });
}

int robust_ftruncate(int fd, off_t size) {
  return retry_interrupted([&] { return ::ftruncate(fd, size); });
}

int robust_random(void* bytes, std::size_t count) {
  auto* next = static_cast<unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t got = retry_interrupted([&] { return ::getrandom(next, count, 0); });
    if (got < 0) return -1;
    next += got;
    count -= static_cast<std::size_t>(got);
  }
  return 0;
}

int robust_lock(int fd, int command, struct flock& lock) {
  return retry_interrupted([&] { return ::fcntl(fd, command, &lock); });
}

int robust_close(int fd) { return fd < 0 ? 0 : ::close(fd); }

WriteAllResult write_all(int fd, const void* bytes, std::size_t count) {
  return write_waiting(fd, bytes, count, [] { return stall_wait_ms; });
}

WriteAllResult write_within(int fd, const void* bytes, std::size_t count, int wait_ms) {
  const long long deadline = monotonic_ms() + wait_ms;
  return write_waiting(fd, bytes, count, [&] {
    const long long left = deadline - monotonic_ms();
    return left > 0 ? static_cast<int>(left) : 0;
  });
}

bool NonBlockingWrites::begin(int shared) {
  end();
  if (shared < 0) {
    errno = EBADF;
    return false;
  }
  struct stat kind {};
  if (::fstat(shared, &kind) == 0 && S_ISREG(kind.st_mode)) {
    fd_ = shared;
    return true;
  }
  char path[32];
  proc_fd_path(shared, path);
  own_fd_ = robust_open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own_fd_ >= 0) {
    fd_ = own_fd_;
    return true;
  }
  const int flags = ::fcntl(shared, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) == 0) {
    if (::fcntl(shared, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    shared_fd_ = shared;
    flags_to_restore_ = flags;
  }
  fd_ = shared;
  return true;
}

void NonBlockingWrites::end() {
  robust_close(own_fd_);
  if (shared_fd_ >= 0) ::fcntl(shared_fd_, F_SETFL, flags_to_restore_);
  fd_ = own_fd_ = shared_fd_ = flags_to_restore_ = -1;
}

WriteAllResult write_shared(int shared, const void* bytes, std::size_t count) {
  NonBlockingWrites writes;
  if (!writes.begin(shared)) return {0, errno};
  return write_within(writes.fd(), bytes, count, give_back_wait_ms);
}

}  // namespace telward
