// The stop signals: which signals they are and how they are held back, and,
// in a child process each, what a stop signal does to a running console
// (gives the terminal back and writes the exit frame, once) before the
// process ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_console.h"
#include "host/stop_signals.h"
#include "pc/terminal.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::ScratchDir;

sigset_t current_mask() {
  sigset_t mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(StopSignalSet, IsInterruptTerminateAndHangUp) {
  const sigset_t set = stop_signal_set();
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&set, s), 1) << s;
  for (const int s : {SIGQUIT, SIGWINCH, SIGPIPE, SIGUSR1, SIGCHLD}) EXPECT_EQ(sigismember(&set, s), 0) << s;
}

// A block inside code that already held one of them must give back the mask
// it found, not unblock everything.
TEST(StopSignalsBlocked, BlocksTheStopSignalsAndRestoresTheMaskItFound) {
  const sigset_t original = current_mask();
  sigset_t earlier;
  sigemptyset(&earlier);
  sigaddset(&earlier, SIGHUP);
  sigaddset(&earlier, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &earlier, nullptr);
  {
    const StopSignalsBlocked blocked;
    const sigset_t inside = current_mask();
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) EXPECT_EQ(sigismember(&inside, s), 1) << s;
  }
  const sigset_t after = current_mask();
  EXPECT_EQ(sigismember(&after, SIGHUP), 1) << "held before, still held";
  EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
  EXPECT_EQ(sigismember(&after, SIGINT), 0);
  EXPECT_EQ(sigismember(&after, SIGTERM), 0);
  ::pthread_sigmask(SIG_SETMASK, &original, nullptr);
}

// What a child that ran a console left: its exit status, the terminal
// stream (a pipe), and the headers of its screen log.
struct ChildRun {
  int status = -1;
  std::string stream;
  std::vector<std::string> headers;
};

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

std::vector<std::string> headers_of(const std::string& log) {
  std::vector<std::string> headers;
  for (const std::string& line : support::lines_of(log))
    if (line.rfind("@frame ", 0) == 0) headers.push_back(line);
  return headers;
}

// Runs `body` in a child with a drawing console on a pipe and a screen log
// at `log_path`; `parent` runs meanwhile with the child's id. With a
// `terminal` (a pseudo-terminal the test stopped), the console draws there
// instead of the pipe. The child ends with status 99 if `body` returns.
ChildRun run_console_child(const std::string& log_path, const std::function<void(HostConsole&, Screen&)>& body,
                           const std::function<void(pid_t)>& parent = {}, int terminal = -1) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    Screen screen;
    ScreenWrite(screen).put_text(13, 12, "Comparing", 0x0E);
    HostConsoleSettings settings;
    settings.output = ConsoleOutput::ansi;
    settings.output_fd = terminal >= 0 ? terminal : fds[1];
    settings.screen_log_path = log_path;
    HostConsole host;
    start_host_console(host, screen, settings, nullptr);
    body(host, screen);
    ::_exit(99);
  }
  ::close(fds[1]);
  if (parent) parent(child);
  ChildRun run;
  run.stream = read_all(fds[0]);  // to the end: the child has gone
  ::close(fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  // A FIFO as the log is the test's own to read.
  struct stat log_kind {};
  if (::stat(log_path.c_str(), &log_kind) == 0 && S_ISREG(log_kind.st_mode))
    run.headers = headers_of(support::read_file(log_path));
  return run;
}

// The parent's wait for the child's word on the pipe `ready` (a byte, once
// it has reached the moment the test wants). Its writing end is closed here
// first, so that a child that ends without a word ends the wait: a failure
// named `held` then.
void wait_for_word(const int ready[2], const char* held) {
  ::close(ready[1]);
  char byte;
  if (::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << held;
}

int count_of(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

const std::string leave = terminal_leave_sequence;

TEST(StopSignalOnAConsole, GivesTheTerminalBackWritesTheExitFrameAndEndsWithTheStopStatus) {
  ScratchDir dir;
  const ChildRun run = run_console_child(dir / "screen.log", [](HostConsole& host, Screen&) {
    host_log_frame(host, "pause 1000");
    set_stop_status(1);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.headers, (std::vector<std::string>{"@frame 1 pause 1000", "@frame 2 exit 1"}));
  ASSERT_GE(run.stream.size(), leave.size());
  EXPECT_EQ(run.stream.substr(run.stream.size() - leave.size()), leave);
  EXPECT_EQ(count_of(run.stream, leave), 1);
}

TEST(StopSignalOnAConsole, AfterTheTeardownItOnlyEndsTheProcess) {
  ScratchDir dir;
  const ChildRun run = run_console_child(dir / "screen.log", [](HostConsole& host, Screen&) {
    stop_host_console(host, 0);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(run.status, 2) << "the stop status a run starts with";
  EXPECT_EQ(run.headers, (std::vector<std::string>{"@frame 1 exit 0"}));
  EXPECT_EQ(count_of(run.stream, leave), 1) << "the terminal is given back once";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The teardown waits about a second for a terminal that takes no output
// (stopped with Ctrl-S); a stop signal sent meanwhile waits for the
// teardown to finish, so the exit frame is written whole, and then ends the
// process.
TEST(StopSignalOnAConsole, ArrivingDuringTheTeardownWaitsForIt) {
  ScratchDir dir;
  support::PseudoTerminal pty;
  ASSERT_TRUE(pty.stop_output());
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const auto start = std::chrono::steady_clock::now();
  const ChildRun run = run_console_child(
      dir / "screen.log",
      [&](HostConsole& host, Screen& screen) {
        ScreenWrite(screen).put_text(1, 1, "a change the terminal cannot take", 0x07);
        ::write(ready[1], "s", 1);
        stop_host_console(host, 0);  // waits for the terminal
        ::_exit(98);                 // the held signal should have ended it before this
      },
      [&](pid_t child) {
        wait_for_word(ready, "the child never reached its teardown");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, SIGTERM);
      },
      pty.terminal);
  ::close(ready[0]);
  EXPECT_EQ(run.status, 2) << "ended by the signal once the teardown was done";
  EXPECT_EQ(run.headers, (std::vector<std::string>{"@frame 1 exit 0"}));
  const double took = seconds_since(start);
  EXPECT_GT(took, 0.9) << "the teardown gives the terminal a second";
  EXPECT_LT(took, 5.0) << "and no more";
}

// A terminal that takes no output costs the run nothing: frames are dropped
// without waiting, and a stop signal ends the process about a second later
// at most (what the handler waits for the terminal to take the leave
// sequence), with its status and the exit frame.
TEST(StopSignalOnAConsole, AStoppedTerminalNeverHoldsTheRunOrTheStop) {
  ScratchDir dir;
  support::PseudoTerminal pty;
  ASSERT_TRUE(pty.stop_output());
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  std::chrono::steady_clock::time_point signalled;
  const ChildRun run = run_console_child(
      dir / "screen.log",
      [&](HostConsole& host, Screen& screen) {
        for (int i = 0; i < 200; ++i) {
          ScreenWrite(screen).put_text(1 + i % 25, 1, "frame " + std::to_string(i), 0x07);
          host_flush(host);
        }
        set_stop_status(1);
        ::write(ready[1], "s", 1);
        for (;;) ::pause();
      },
      [&](pid_t child) {
        wait_for_word(ready, "the drawing held the run");
        signalled = std::chrono::steady_clock::now();
        ::kill(child, SIGTERM);
      },
      pty.terminal);
  ::close(ready[0]);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.headers, (std::vector<std::string>{"@frame 1 exit 1"}));
  EXPECT_LT(seconds_since(signalled), 5.0);
}

// A screen log that nobody reads (a FIFO whose reader never reads) takes
// what it has room for; the run never waits for it, and the stop signal's
// handler does not either.
TEST(StopSignalOnAConsole, AScreenLogNobodyReadsNeverHoldsTheRunOrTheStop) {
  ScratchDir dir;
  const std::string fifo = dir / "screen.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
  ASSERT_GE(reader, 0);
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  std::chrono::steady_clock::time_point signalled;
  const ChildRun run = run_console_child(
      fifo,
      [&](HostConsole& host, Screen&) {
        // Far more than a pipe holds.
        for (int i = 0; i < 100; ++i) host_log_frame(host, "pause 1000");
        ::write(ready[1], "s", 1);
        for (;;) ::pause();
      },
      [&](pid_t child) {
        wait_for_word(ready, "the screen log held the run");
        signalled = std::chrono::steady_clock::now();
        ::kill(child, SIGTERM);
      });
  ::close(ready[0]);
  EXPECT_EQ(run.status, 2);
  EXPECT_LT(seconds_since(signalled), 5.0);
  // What the log took is whole frames, and a frame's rest, in order.
  const std::string log = read_all(reader);  // what is there: the reader does not wait
  ::close(reader);
  const std::vector<std::string> headers = headers_of(log);
  ASSERT_FALSE(headers.empty());
  EXPECT_LT(headers.size(), 100u) << "frames were dropped, not waited for";
  for (std::size_t i = 0; i < headers.size(); ++i)
    EXPECT_EQ(headers[i], "@frame " + std::to_string(i + 1) + " pause 1000") << "frames follow each other whole";
}

// A FIFO without a reader is no screen log: opening it does not wait.
TEST(StopSignalOnAConsole, AScreenLogFIFOWithoutAReaderIsLeftOut) {
  ScratchDir dir;
  const std::string fifo = dir / "screen.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const ChildRun run = run_console_child(fifo, [](HostConsole& host, Screen&) {
    host_log_frame(host, "pause 1000");
    stop_host_console(host, 0);
    ::_exit(0);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(seconds_since(start), 5.0);
}

}  // namespace
}  // namespace telward
