// The run ends well on every path, tried on the built program: started with
// standard descriptors closed; drawing on a console that stopped taking
// output (Ctrl-S); stopped by a signal at the key wait; with its timer
// thread refused; with control bytes in the paths and values that standard
// error shows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal.h"
#include "reliability_support.h"
#include "support/ansi_decoder.h"
#include "support/board_fixture.h"
#include "support/board_lookup.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A program started without waiting for it: standard input from
// `input`, standard output to /dev/null, standard error into a pipe; the
// descriptors in `closed` closed instead.
struct Started {
  pid_t pid = -1;
  int err = -1;  // standard error's reading end; -1 when it was closed
};

Started start_program(const std::string& program, const std::map<std::string, std::string>& env,
                      const std::string& input = "/dev/null", const std::vector<int>& closed = {}) {
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (const int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
  Started started;
  started.pid = start_process(program, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  started.err = err_pipe[0];
  return started;
}

// Waits at most `seconds` for the program to end; its exit status, or -1
// when it had to be killed (or was killed by a signal). Collects standard
// error.
int wait_for(Started& started, double seconds, std::string* err = nullptr) {
  const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(started.pid, &status, WNOHANG)) == 0 && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ended == 0) {
    ::kill(started.pid, SIGKILL);
    ::waitpid(started.pid, &status, 0);
    status = -1;
  } else {
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string text;
  char buffer[4096];
  ssize_t got;
  ::fcntl(started.err, F_SETFL, O_NONBLOCK);
  while ((got = ::read(started.err, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(started.err);
  if (err) *err = text;
  return status;
}

// Everything a thread reads from a pseudo-terminal's controlling side while
// it lives.
class TerminalReader {
 public:
  explicit TerminalReader(const PseudoTerminal& pty) : pty_(pty), thread_([this] { run(); }) {}
  ~TerminalReader() {
    done_ = true;
    thread_.join();
  }
  std::string text() {
    std::lock_guard guard(lock_);
    return text_;
  }
  bool wait_for(const std::string& piece, double seconds) {
    const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < give_up) {
      if (text().find(piece) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void run() {
    while (!done_) {
      pollfd ready{pty_.controller, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(pty_.controller, buffer, sizeof buffer);
      if (got <= 0) continue;
      std::lock_guard guard(lock_);
      text_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const PseudoTerminal& pty_;
  std::mutex lock_;
  std::string text_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Every file under `root` whose bytes hold `piece`.
std::vector<std::string> files_holding(const std::string& root, const std::string& piece) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && read_file(entry.path()).find(piece) != std::string::npos)
      found.push_back(entry.path());
  return found;
}

// The 18 lines of one report, from a run without trouble.
std::size_t report_length() {
  BoardFixture board;
  board.write_list({"025551234"});
  run_process(telward_binary(), board.environment(), 30);
  const MessageBase base = read_message_base(board.message_dir);
  return base.bodies.count(4) ? base.bodies.at(4).size() : 0;
}

struct DescriptorCase {
  const char* name;
  std::vector<int> closed;
  bool posting_stops;
};

TEST(ClosedStandardDescriptors, NoBoardFileTakesTheirPlace) {
  const std::size_t report_lines = report_length();
  ASSERT_GT(report_lines, 0u);
  const DescriptorCase cases[] = {
      {"error closed, posting goes through", {2}, false},
      {"error closed, posting stops", {2}, true},
      {"output and error closed, posting stops", {1, 2}, true},
      {"all three closed, posting goes through", {0, 1, 2}, false},
      {"all three closed, posting stops", {0, 1, 2}, true},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_list({"025551234"});
    if (c.posting_stops) {
      // The message text file is a folder: the posting stops once the
      // control file is open, for writing.
      std::filesystem::remove(board.text_path("00001.MES"));
      make_directory(board.text_path("00001.MES"));
    }
    const std::string control_before = read_file(board.control_path());
    // Drawing on standard output, whatever it is.
    auto env = board.environment();
    env["TELWARD_CONSOLE"] = "ansi";
    Started run = start_program(telward_binary(), env, "/dev/null", c.closed);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(wait_for(run, 30), 1);
    EXPECT_EQ(files_holding(board.root.path, "in module TELWARD"), std::vector<std::string>{})
        << "a board file took the place of standard error";
    EXPECT_EQ(files_holding(board.root.path, "\x1b[?1049h"), std::vector<std::string>{})
        << "a board file took the place of standard output";
    if (c.posting_stops) {
      EXPECT_EQ(read_file(board.control_path()), control_before) << "the message headers are as they were";
      Appended report = appended_lines("", read_file(board.report_path()));
      EXPECT_EQ(report.problem, "");
      report.lines = without_intent_lines(report.lines, report.problem);
      EXPECT_EQ(report.problem, "");
      EXPECT_EQ(report.lines.size(), report_lines) << "the report file holds whole reports only";
    } else {
      EXPECT_FALSE(path_exists(board.report_path())) << "posted and deleted";
      const MessageBase base = read_message_base(board.message_dir);
      EXPECT_EQ(base.problem, "");
      EXPECT_EQ(base.headers.size(), 4u);
    }
  }
}

// The console's terminal stopped with Ctrl-S before the run begins.
std::map<std::string, std::string> on_terminal(const BoardFixture& board, const PseudoTerminal& pty,
                                               const std::string& scale) {
  auto env = board.environment();
  env["TELWARD_CONSOLE"] = "auto";
  env["TELWARD_TERMINAL"] = pty.device;
  env["TELWARD_DELAY_SCALE"] = scale;
  return env;
}

TEST(StoppedConsole, TheBannedRunEndsInItsDesignedTimeRecordsEverythingAndPosts) {
  PseudoTerminal free_pty;
  BoardFixture free_board;
  free_board.write_list({"025551234"});
  TerminalReader free_reader(free_pty);
  auto start = Clock::now();
  const ProcessResult free_run = run_process(telward_binary(), on_terminal(free_board, free_pty, "0.05"), 60);
  const double designed = seconds_since(start);
  ASSERT_EQ(free_run.status, 1) << free_run.err;

  PseudoTerminal pty;
  ASSERT_TRUE(pty.stop_output());
  BoardFixture board;
  board.write_list({"025551234"});
  start = Clock::now();
  const ProcessResult run = run_process(telward_binary(), on_terminal(board, pty, "0.05"), 60);
  const double took = seconds_since(start);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_LT(took, designed + 3.0) << "the stopped terminal held the run";
  EXPECT_EQ(appended_lines("", read_file(board.log_path())).lines.size(),
            appended_lines("", read_file(free_board.log_path())).lines.size())
      << "every entry recorded";
  EXPECT_FALSE(path_exists(board.report_path()));
  EXPECT_EQ(read_message_base(board.message_dir).headers.size(), 4u) << "posted";
  pty.start_output();
}

// Standard output and standard error are the console's own terminal, as
// when a logon script runs on the sysop's screen, and it is stopped: the
// stop message on standard error cannot hold the run either. Also when the
// run's user may not open that terminal a second time (the sysop's own,
// root's and mode 620, and the node run as a user of its own): then it is
// the shared descriptor itself that must not wait.
TEST(StoppedConsole, AStopMessageOnTheStoppedTerminalDoesNotHoldTheRun) {
  struct Case {
    const char* name;
    bool as_nobody;  // the terminal root's alone (0600), the run as "nobody"
  };
  const Case cases[] = {
      {"the run's user may open the terminal again", false},
      {"the run's user may not open the terminal again", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_nobody && !can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
    PseudoTerminal pty;
    ASSERT_TRUE(pty.stop_output());
    BoardFixture board;
    std::remove((board.board_dir + "/gtuser.bbs").c_str());  // the run stops at the caller
    std::string program = telward_binary();
    std::vector<std::string> arguments;
    if (c.as_nobody) {
      ASSERT_EQ(::chown(pty.device.c_str(), 0, 0), 0);
      ASSERT_EQ(::chmod(pty.device.c_str(), 0600), 0);
      open_to_everyone_but_listing(board, board.root.path);
      ::chmod(board.root.path.c_str(), 0777);
      arguments = nobody_command(program);
      program = "/usr/bin/setpriv";
    }
    auto env = board.environment();
    env["TELWARD_CONSOLE"] = "auto";
    env["TELWARD_DELAY_SCALE"] = "0.05";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // This process's own open of the terminal, shared as a shell shares
    // its terminal with what it starts.
    posix_spawn_file_actions_adddup2(&actions, pty.terminal, 1);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = Clock::now();
    Started run;
    run.pid = start_process(program, env, &actions, arguments);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(run.pid, 0);
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);  // wait_for reads standard error from here: nothing comes
    ::close(pipe_ends[1]);
    run.err = pipe_ends[0];
    EXPECT_EQ(wait_for(run, 20), 2) << "the stopped terminal held the run";
    EXPECT_LT(seconds_since(start), 8.0);
    pty.start_output();
    EXPECT_EQ(::fcntl(pty.terminal, F_GETFL) & O_NONBLOCK, 0) << "the shared descriptor is blocking again";
  }
}

TEST(StoppedConsole, SigtermDuringTheRunEndsItAtOnce) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.stop_output());
  termios before{};
  ::tcgetattr(pty.terminal, &before);
  BoardFixture board;
  board.write_list({"025551234"});
  Started run = start_program(telward_binary(), on_terminal(board, pty, "1"));
  ASSERT_GT(run.pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto signalled = Clock::now();
  ::kill(run.pid, SIGTERM);
  std::string err;
  const int status = wait_for(run, 10, &err);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  EXPECT_LT(seconds_since(signalled), 3.0) << "about the second the terminal is given to take the leave sequence";
  EXPECT_EQ(err, "");
  termios after{};
  ::tcgetattr(pty.terminal, &after);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON)) << "the terminal's modes given back";
  pty.start_output();
}

TEST(StoppedConsole, TheScreenIsDrawnWholeOnceTheTerminalTakesOutputAgain) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.stop_output());
  BoardFixture board;
  board.write_list({"025551234"});
  TerminalReader reader(pty);
  Started run = start_program(telward_binary(), on_terminal(board, pty, "0.3"));
  ASSERT_GT(run.pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(reader.text(), "") << "nothing reaches a stopped terminal";
  pty.start_output();
  std::string err;
  EXPECT_EQ(wait_for(run, 60, &err), 1) << err;
  EXPECT_TRUE(reader.wait_for(terminal_leave_sequence, 5));
  const std::string drawn = reader.text();
  ASSERT_EQ(drawn.rfind("\x1b[?1049h", 0), 0u) << "the held frame went first";
  const std::size_t redraw = drawn.find("\x1b[0m\x1b[2J", 1);
  EXPECT_NE(redraw, std::string::npos) << "then the whole screen again";
  DecodedTerminal model;
  model.allow_bell = true;
  feed(model, drawn);
  EXPECT_TRUE(model.errors.empty()) << model.errors.front();
  EXPECT_NE(model.drawn.find(U"Current User Online Is : JOHN SMITH"), std::u32string::npos);
  EXPECT_FALSE(model.alternate) << "the terminal is given back";
}

// A screen log that is a FIFO whose reader never reads: the run draws on
// nothing, writes far more frames than a pipe holds, and ends as it does
// without the log.
TEST(UnreadScreenLog, NeverHoldsTheRun) {
  BoardFixture board;
  std::vector<std::string> list(200, "0299990000");  // a frame at every line's pause
  list.push_back("025551234");
  board.write_list(list);
  const std::string fifo = board.root / "screen.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto env = board.environment();
  env["TELWARD_SCREEN_LOG"] = fifo;
  const auto start = Clock::now();
  const ProcessResult run = run_process(telward_binary(), env, 30);
  ::close(reader);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_EQ(read_message_base(board.message_dir).headers.size(), 4u) << "posted";
}

TEST(KeyWait, AStopSignalGivesTheTerminalsModesBackAndEndsWithTheStopStatus) {
  PseudoTerminal pty;
  termios before{};
  ::tcgetattr(pty.terminal, &before);
  BoardFixture board;
  std::remove((board.board_dir + "/gtuser.bbs").c_str());  // the run stops at the current caller
  TerminalReader reader(pty);
  auto env = on_terminal(board, pty, "0");
  Started run = start_program(telward_binary(), env, pty.device);
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(reader.wait_for("Hit any key", 20)) << reader.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the wait
  ::kill(run.pid, SIGINT);
  std::string err;
  EXPECT_EQ(wait_for(run, 10, &err), 2);
  EXPECT_NE(err.find("File not found in module TELWARD  at address 0007:0001"), std::string::npos) << err;
  termios after{};
  ::tcgetattr(pty.terminal, &after);
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON)) << "echo and line editing back";
}

// The fault injector refuses the timer thread, as `prlimit --nproc=1` does
// for a user other than root (whom the limit does not bind).
TEST(RefusedThread, StopsWithItsTextAndGivesTheTerminalBack) {
  BoardFixture board;
  board.write_list({"025551234"});
  auto env = under_fault_injector(board.environment(), board.root / "fault-counts", "thread:1:EAGAIN");
  env["TELWARD_CONSOLE"] = "ansi";
  const ProcessResult run = run_process(telward_binary(), env, 30);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(without_stop_times(run.err), "\nOut of memory in module TELWARD  at address 0000:0014\nwhile starting the timer\n");
  EXPECT_TRUE(run.out.ends_with(terminal_leave_sequence)) << "the terminal is given back";
  EXPECT_FALSE(path_exists(board.log_path())) << "nothing was screened";
}

// Bytes that would act on the sysop's terminal: ESC, OSC 52 (set the
// clipboard), the 8-bit CSI.
const std::string hostile = "\x1b[2J\x1b]52;c;aGk=\x07\x9b" "31m";

bool holds_raw_controls(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte >= 0x7F) return true;
  }
  return false;
}

struct HostileCase {
  const char* name;
  bool in_log_dir, in_message_dir, in_program_dir;
};

TEST(HostileBytesOnStandardError, AreEscapedInBothPrograms) {
  const HostileCase cases[] = {
      {"LO", true, false, false},
      {"SM", false, true, false},
      {"QWXPATH", false, false, true},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_list({"025551234"});
    const std::string log_dir = board.log_dir + (c.in_log_dir ? hostile : "");
    const std::string message_dir = board.message_dir + (c.in_message_dir ? hostile : "");
    write_file(board.board_dir + "/gt.cnf", dos_lines({"LO=" + log_dir, "SM=" + message_dir}));
    auto env = board.environment();
    if (c.in_program_dir) env["QWXPATH"] = board.program_dir + hostile;
    env["TELWARD_DELAY_SCALE"] = hostile;  // a warning shows the value too
    const ProcessResult run = run_process(telward_binary(), env, 30);
    EXPECT_GE(run.status, 1);
    EXPECT_NE(run.err.find("in module TELWARD"), std::string::npos) << run.err;
    EXPECT_FALSE(holds_raw_controls(run.err)) << run.err;
    EXPECT_NE(run.err.find("\\x1B]52;c;aGk=\\x07\\x9B31m"), std::string::npos) << run.err;
    for (const char* command : {"setup", "list", "log"}) {
      const ProcessResult check = run_process(telward_check_binary(), env, 30, {command});
      EXPECT_FALSE(holds_raw_controls(check.err)) << command << ": " << check.err;
      EXPECT_EQ(check.out.find('\x1b'), std::string::npos) << command << ": " << check.out;
      EXPECT_EQ(check.out.find('\x9b'), std::string::npos) << command << ": " << check.out;
    }
  }
}

}  // namespace
}  // namespace telward
