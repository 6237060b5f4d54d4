// The retried system calls and the write-all loop: interrupted calls go on,
// a full descriptor is waited for, and each kind of failure comes back with
// its own errno and the count of what was written before it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "host/robust_io.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::Pipe;

// A SIGUSR1 handler without SA_RESTART, so that every blocking call it
// interrupts fails with EINTR; the old handler comes back at the end.
struct InterruptingSignal {
  struct sigaction before {};
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &before);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &before, nullptr); }
};

// Sends SIGUSR1 to `target` every millisecond until stopped.
struct SignalStorm {
  std::atomic<bool> going{true};
  std::atomic<int> sent{0};
  std::thread sender;
  explicit SignalStorm(pthread_t target)
      : sender([this, target] {
          while (going.load()) {
            ::pthread_kill(target, SIGUSR1);
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~SignalStorm() {
    going.store(false);
    sender.join();
  }
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// A non-blocking pipe fills up at once; write_all waits for the reader, and
// the signals that interrupt its waits and writes do not make it give up.
TEST(WriteAll, WaitsOutAFullDescriptorThroughInterruptions) {
  const InterruptingSignal handler;
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
  const std::string bytes = pattern(1 << 20);  // many times a pipe's room

  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer meets a full pipe
    char buffer[4096];
    while (received.size() < bytes.size()) {
      const ssize_t got = robust_read(pipe.read_end, buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
      if (received.size() % (64 * 1024) < sizeof buffer)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let it stall again
    }
  });
  WriteAllResult result;
  int signals = 0;
  {
    SignalStorm storm(::pthread_self());
    result = write_all(pipe.write_end, bytes.data(), bytes.size());
    signals = storm.sent.load();
  }
  ::close(pipe.write_end);  // the reader ends even when the writer gave up early
  pipe.write_end = -1;
  reader.join();
  EXPECT_GT(signals, 5) << "the writer was interrupted while it waited";
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.written, bytes.size());
  EXPECT_TRUE(received == bytes) << "every byte once, in order";
}

TEST(WriteAll, FailuresComeBackWithTheirErrorAndWhatWentBefore) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &before);  // EPIPE instead of the end of the test run

  Pipe gone;
  gone.close_read_end();
  Pipe stuck;  // nobody reads: after its room is full, nothing more is taken
  ASSERT_EQ(::fcntl(stuck.write_end, F_SETFL, O_NONBLOCK), 0);
  const int pipe_room = ::fcntl(stuck.write_end, F_GETPIPE_SZ);
  ASSERT_GT(pipe_room, 0);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);

  struct Case {
    const char* name;
    int fd;
    std::size_t count;
    int error;
    std::size_t written;
  };
  const Case cases[] = {
      {"reader gone", gone.write_end, 100, EPIPE, 0},
      {"device full", full, 100, ENOSPC, 0},
      {"not a descriptor", -1, 100, EBADF, 0},
      {"nothing to write", -1, 0, 0, 0},
      {"room for part of it, then none for a second", stuck.write_end, static_cast<std::size_t>(pipe_room) + 100,
       EAGAIN, static_cast<std::size_t>(pipe_room)},
  };
  for (const Case& c : cases) {
    const std::string bytes = pattern(c.count);
    const WriteAllResult result = write_all(c.fd, bytes.data(), bytes.size());
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.written, c.written) << c.name;
  }
  ::close(full);
  ::sigaction(SIGPIPE, &before, nullptr);
}

// A read that waits is interrupted many times before the bytes come, and
// still returns them rather than failing with EINTR.
TEST(RobustRead, GoesOnAfterInterruptions) {
  const InterruptingSignal handler;
  Pipe pipe;
  char buffer[16] = {};
  ssize_t got = -1;
  int signals = 0;
  {
    SignalStorm storm(::pthread_self());
    std::thread writer([&] {
      while (storm.sent.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::write(pipe.write_end, "key", 3);
    });
    got = robust_read(pipe.read_end, buffer, sizeof buffer);
    signals = storm.sent.load();
    writer.join();
  }
  EXPECT_GE(signals, 20);
  ASSERT_EQ(got, 3);
  EXPECT_EQ(std::string(buffer, 3), "key");
}

TEST(RobustClose, ClosesOnceAndTakesNoDescriptorAsDone) {
  Pipe pipe;
  EXPECT_EQ(robust_close(pipe.write_end), 0);
  EXPECT_EQ(::fcntl(pipe.write_end, F_GETFD), -1) << "the descriptor is gone";
  pipe.write_end = -1;
  EXPECT_EQ(robust_close(-1), 0);
}

// A shared descriptor written without blocking: through an open of its own
// where one is allowed, else itself made non-blocking; either way, once the
// writes end, the shared descriptor is as it was, and a reader that reads
// nothing costs the writer the one deadline and no more.
TEST(NonBlockingWrites, NeverBlockAndLeaveTheSharedDescriptorAsItWas) {
  enum class Way { own_open, shared_made_non_blocking, as_it_is };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"a pipe, opened again", Way::own_open},
      {"a socket, which cannot be opened again", Way::shared_made_non_blocking},
      {"a regular file", Way::as_it_is},
  };
  support::ScratchDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int shared = -1;
    int other = -1;  // the end nobody reads
    Pipe pipe;
    if (c.way == Way::own_open) {
      shared = pipe.write_end;
    } else if (c.way == Way::shared_made_non_blocking) {
      int ends[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      shared = ends[0];
      other = ends[1];
    } else {
      shared = ::open((scratch / "file").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ASSERT_GE(shared, 0);
    const int flags_before = ::fcntl(shared, F_GETFL);
    {
      NonBlockingWrites writes;
      ASSERT_TRUE(writes.begin(shared));
      const int written = writes.fd();
      EXPECT_EQ(written != shared, c.way == Way::own_open);
      EXPECT_EQ(::fcntl(shared, F_GETFL) != flags_before, c.way == Way::shared_made_non_blocking);
      if (c.way != Way::as_it_is) {
        EXPECT_NE(::fcntl(written, F_GETFL) & O_NONBLOCK, 0);
      }
      writes.end();
      EXPECT_EQ(writes.fd(), -1);
      EXPECT_EQ(::fcntl(shared, F_GETFL), flags_before) << "the shared descriptor as it was";
      if (written != shared) {
        EXPECT_EQ(::fcntl(written, F_GETFD), -1) << "the own open closed";
      }
    }
    // More than any pipe or socket holds, nobody reading: what does not go
    // within the deadline is dropped (the call returns), and the flags come
    // back.
    const std::string bytes = pattern(8 << 20);
    const WriteAllResult result = write_shared(shared, bytes.data(), bytes.size());
    if (c.way == Way::as_it_is) {
      EXPECT_EQ(result.error, 0);
      EXPECT_EQ(result.written, bytes.size());
    } else {
      EXPECT_EQ(result.error, EAGAIN);
      EXPECT_LT(result.written, bytes.size());
    }
    EXPECT_EQ(::fcntl(shared, F_GETFL), flags_before);
    if (c.way != Way::own_open) ::close(shared);
    if (other >= 0) ::close(other);
  }
}

}  // namespace
}  // namespace telward
