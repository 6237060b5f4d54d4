// The system calls on file descriptors that a signal may interrupt, each
// retried where a retry is right, and the one loop that writes a whole
// buffer. Every descriptor read, written, opened or closed in the host layer
// goes through here, so that the retry rules are written once.
//
// Who owns what: docs/architecture.md (descriptors, a shared one's flags).
//
// Every operation is async-signal safe (plain system calls, no lock, no
// allocation), so the stop-signal handler may use them, and thread safe in
// the sense of the system call it wraps. On failure errno holds the reason,
// as the system call left it, so that each caller maps it as its operation
// needs.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

namespace telward {

// open(2), retried while it fails with EINTR (an open that waits, as on a
// FIFO or a serial line, can be interrupted). Returns the descriptor, or -1
// with errno set. O_CLOEXEC is the caller's to give.
int robust_open(const char* path, int flags, mode_t mode = 0);

// read(2), retried while it fails with EINTR before reading anything.
// Returns the bytes read (0 at the end), or -1 with errno set; a short read
// is not a failure.
ssize_t robust_read(int fd, void* buffer, std::size_t count);

// pread(2) at `offset`, retried while it fails with EINTR. As robust_read.
ssize_t robust_pread(int fd, void* buffer, std::size_t count, off_t offset);

// write(2), retried while it fails with EINTR before writing anything.
// Returns the bytes written (possibly fewer than asked), or -1 with errno
// set. To write everything, use write_all.
ssize_t robust_write(int fd, const void* bytes, std::size_t count);

// pwrite(2) at `offset`, retried while it fails with EINTR. As robust_write.
ssize_t robust_pwrite(int fd, const void* bytes, std::size_t count, off_t offset);

// ftruncate(2), retried while it fails with EINTR. Returns 0, or -1 with
// errno set. (A file is only ever cut through its open descriptor: a cut by
// path would cut whatever file is at the path now.)
int robust_ftruncate(int fd, off_t size);

// fcntl(2) with a lock command (F_SETLK, F_SETLKW, F_OFD_SETLK,
// F_OFD_SETLKW), retried while it fails with EINTR: a signal that does not
// end the process (SIGWINCH, say) resumes a lock wait. Returns 0, or -1 with
// errno set (EAGAIN or EACCES: a lock asked for without waiting is held by
// another).
int robust_lock(int fd, int command, struct flock& lock);

// close(2), called once and never retried: on Linux the descriptor is gone
// even when close fails with EINTR, and a retry could close a descriptor
// that another thread has just been given. Returns 0, or -1 with errno set
// (EINTR included, which the caller may treat as closed). fd < 0 does
// nothing and returns 0.
int robust_close(int fd);

// What write_all managed: all `count` bytes (error 0), or the bytes written
// before a failure and its errno.
// Fills `count` bytes at `bytes` from the system's random source
// (getrandom(2)), retried while interrupted; 0, or -1 with errno.
int robust_random(void* bytes, std::size_t count);

struct WriteAllResult {
  std::size_t written = 0;
  int error = 0;
};

// Writes all `count` bytes, going on after short writes and EINTR. When the
// descriptor is non-blocking and full (EAGAIN), it waits up to a second for
// room and goes on; a descriptor that takes nothing for that long fails
// with EAGAIN. A write that takes no bytes fails with ENOSPC. Any other
// failure stops at once with its errno. Async-signal safe.
WriteAllResult write_all(int fd, const void* bytes, std::size_t count);

// The same on a non-blocking descriptor, but waiting for room at most
// `wait_ms` milliseconds in all (0: never waits), so that a reader that
// stopped reading costs the writer that long and no longer. What did not go
// comes back as a failure with EAGAIN and the bytes that went. Async-signal
// safe.
WriteAllResult write_within(int fd, const void* bytes, std::size_t count, int wait_ms);

// Writes that never block on a descriptor shared with other processes: the
// sysop's terminal, which the shell and the board hold too, or a pipe. A
// terminal stopped with Ctrl-S, or a pane nobody reads, must not hold the
// run, yet the others sharing the descriptor keep their blocking writes.
// There are two ways, tried in this order:
//   - an open of its own of what the descriptor is open on, through
//     /proc/self/fd, non-blocking (never the controlling terminal; closed on
//     exec), which leaves the shared one as it was;
//   - where that is refused (a terminal the run's user may not open a second
//     time, as the sysop's own, root's and mode 620; a socket; no /proc), the
//     shared descriptor itself, its open file description made non-blocking
//     and its flags put back at the end.
// A regular file, which never blocks, is written as it is. Each operation
// is async-signal safe (open, fcntl, close), so that giving the terminal
// back in the stop action may end the writes.
class NonBlockingWrites {
 public:
  NonBlockingWrites() = default;
  ~NonBlockingWrites() { end(); }
  NonBlockingWrites(const NonBlockingWrites&) = delete;
  NonBlockingWrites& operator=(const NonBlockingWrites&) = delete;

  // Starts writing on `shared` one of the two ways (ending earlier writes
  // first). False, with nothing to write on, when neither is possible (the
  // descriptor's flags cannot be read or changed).
  bool begin(int shared);

  // The descriptor to write on: the writer's own, or the shared one; -1
  // before begin, after end, or when begin failed.
  int fd() const { return fd_; }

  // Ends the writes: the own open closed, or the shared descriptor's flags
  // put back as they were. Later calls do nothing.
  void end();

 private:
  int fd_ = -1;
  int own_fd_ = -1;            // the open of its own, closed at the end
  int shared_fd_ = -1;         // the shared descriptor, made non-blocking here
  int flags_to_restore_ = -1;  // its flags before
};

// Writes `count` bytes on `shared` the NonBlockingWrites way, from begin to
// end, waiting for the descriptor give_back_wait_ms at most in all
// (stop_safety.h: the one deadline of every write on a terminal that may
// take nothing); what did not go by then is dropped, and the result says
// so (EAGAIN).
WriteAllResult write_shared(int shared, const void* bytes, std::size_t count);

}  // namespace telward
