// Stop signals at seeded random moments of a run with real pauses (scaled
// down), drawing its ANSI stream into a pipe or onto a pseudo-terminal: the
// terminal is given back, the status says whether a line had matched, no
// file is cut in the middle of a line or a record, the message base stays
// whole, the process (and its clock thread) is gone, and the next run posts
// what was left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal.h"
#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Clock = std::chrono::steady_clock;

// A run of the program that may get a signal on the way.
struct SignalledRun {
  bool exited = false;   // ended through exit, not killed
  int status = -1;       // exit status, or the killing signal's number
  std::string out;       // the terminal stream
  std::string err;
  bool out_closed = false;  // every writer of the terminal stream is gone
  bool echo_restored = true;  // pty only: the terminal echoes again
  std::string problem;   // the runner itself failed
};

// Starts the program with exactly `env`, sends `signal_number` (0: none)
// `delay` after the start, and collects everything until it has ended.
// With `on_pty` its standard output is a pseudo-terminal, else a pipe.
SignalledRun runner_failed(const char* what) {
  SignalledRun result;
  result.problem = what;
  return result;
}

SignalledRun run_with_signal(const std::map<std::string, std::string>& env, int signal_number,
                             std::chrono::microseconds delay, bool on_pty) {
  SignalledRun result;
  int out_read = -1, out_write = -1, err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return runner_failed("pipe failed");
  if (on_pty) {
    out_read = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out_read < 0 || ::grantpt(out_read) != 0 || ::unlockpt(out_read) != 0) return runner_failed("no pty");
    out_write = ::open(::ptsname(out_read), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else {
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return runner_failed("pipe failed");
    out_read = out_pipe[0];
    out_write = out_pipe[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write, 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const auto start = Clock::now();
  const pid_t pid = start_process(telward_binary(), env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_write);
  ::close(err_pipe[1]);
  if (pid < 0) return runner_failed("posix_spawn failed");

  const auto give_up = start + std::chrono::seconds(30);
  bool signalled = signal_number == 0;
  pollfd fds[2] = {{out_read, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && Clock::now() < give_up) {
    int wait_ms = 100;
    if (!signalled) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + delay - Clock::now()).count();
      if (left <= 0) {
        ::kill(pid, signal_number);
        signalled = true;
        continue;
      }
      wait_ms = static_cast<int>(std::min<long long>(left, 100));
    }
    if (::poll(fds, 2, wait_ms) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        // A pty reports the last slave's close as EIO.
        if (i == 0 && on_pty) {
          termios settings{};
          result.echo_restored = ::tcgetattr(out_read, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
        }
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  result.out_closed = fds[0].fd < 0;
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  if (open_streams > 0) ::kill(pid, SIGKILL);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(wait_status);
  result.status = result.exited ? WEXITSTATUS(wait_status) : WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : -1;
  if (open_streams > 0) result.problem = "still running after 30 s";
  return result;
}

// The last frame of a screen log: its event ("exit 1") and its 25 rows.
struct LastFrame {
  std::string event;
  std::vector<std::string> rows;
};

LastFrame last_frame(const std::string& screen_log) {
  LastFrame frame;
  const std::vector<std::string> lines = lines_of(screen_log);
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].starts_with("@frame ")) continue;
    const std::size_t space = lines[i].find(' ', 7);
    frame.event = space == std::string::npos ? "" : lines[i].substr(space + 1);
    for (std::size_t r = i + 1; r < lines.size() && r <= i + 25; ++r) frame.rows.push_back(lines[r]);
    break;
  }
  return frame;
}

struct SignalCase {
  int signal_number;
  const char* signal_name;
  std::chrono::microseconds delay;
  bool on_pty;
  std::vector<std::string> problems;
  std::string outcome;
};

const std::vector<std::string> list_lines = {"0299990000", "025551234", "0288887777"};

void run_signal_case(SignalCase& c, const std::vector<std::string>& clean_report) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  BoardFixture board;
  board.write_list(list_lines);
  const std::string screen_log = board.root / "screen.log";
  const std::string control_before = read_file(board.control_path());
  const std::string text_before = read_file(board.text_path("00001.MES"));
  auto env = board.environment();
  env["TELWARD_CONSOLE"] = "ansi";
  env["TELWARD_DELAY_SCALE"] = "0.05";
  env["TELWARD_SCREEN_LOG"] = screen_log;
  const SignalledRun run = run_with_signal(env, c.signal_number, c.delay, c.on_pty);
  if (!run.problem.empty()) {
    problem(run.problem);
    return;
  }

  // What the run left, and whether it shows that a line had matched.
  const std::string log_after = read_file(board.log_path());
  const Appended log = appended_lines("", log_after);
  if (!log.problem.empty()) problem("incident log: " + log.problem);
  const bool report_exists = path_exists(board.report_path());
  const std::string report_after = read_file(board.report_path());
  Appended report = appended_lines("", report_after);
  report.lines = without_intent_lines(report.lines, report.problem);
  if (!report.problem.empty()) problem("report file: " + report.problem);
  if (!masked_prefix(report.lines, clean_report)) problem("report file holds lines of no report");
  const Appended text = appended_lines(text_before, read_file(board.text_path("00001.MES")));
  if (!text.problem.empty()) problem("message text file: " + text.problem);
  if (read_file(board.control_path()).compare(0, control_before.size(), control_before) != 0)
    problem("the message headers that were there were changed");
  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  const bool posted = base.headers.size() > 3;
  const bool incident_written = report_exists || log.lines.size() > 2 || posted;
  const LastFrame frame = last_frame(read_file(screen_log));
  const bool matching_line_shown = frame.rows.size() > 13 && frame.rows[12].find("Against 025551234 ") != std::string::npos;

  if (!run.exited) {
    // Killed by the signal itself: only before the handlers are in place,
    // that is before the run has drawn or written anything.
    c.outcome = "killed before the run began";
    if (run.status != c.signal_number) problem("killed by signal " + std::to_string(run.status));
    if (!run.out.empty() || !log_after.empty() || report_exists) problem("killed after the run had begun");
  } else {
    c.outcome = "status " + std::to_string(run.status);
    if (run.status == 2) {
      if (incident_written) problem("status 2 after an incident was written");
    } else if (run.status == 1) {
      if (!incident_written && !matching_line_shown) problem("status 1 before any line matched");
    } else {
      problem("ended with status " + std::to_string(run.status));
    }
    if (!run.err.empty()) problem("standard error: " + run.err);
    // The screen log's last frame is the exit, with the status.
    if (frame.event != "exit " + std::to_string(run.status)) problem("last screen log frame: " + frame.event);
    // The terminal is given back: the stream ends with the leave sequence,
    // and before it the renderer's sequences only (the last frame may have
    // been cut by the signal).
    const AnsiStream stream = read_ansi_stream(run.out, true);
    // A signal before the first frame finds nothing drawn: the leave
    // sequence alone is then the whole stream.
    if (!stream.entered && run.out != terminal_leave_sequence)
      problem("terminal: the stream does not begin with the alternate screen");
    if (!stream.ends_with_leave) problem("terminal: the stream does not end with the leave sequence");
    for (std::size_t i = 0; i < stream.problems.size() && i < 3; ++i) problem("terminal: " + stream.problems[i]);
    if (!run.echo_restored) problem("terminal: echo not restored");
  }
  // Gone, clock thread and all: nothing holds the terminal stream open.
  if (!run.out_closed) problem("the terminal stream was still open");
  if (!c.problems.empty()) return;

  // The next run posts what was left, the leftover reports first, unless
  // they had been posted already.
  const std::size_t headers_before = base.headers.size();
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  if (next.status != 1 || !next.err.empty()) {
    problem("next run ended with " + std::to_string(next.status) + ": " + next.err);
    return;
  }
  const MessageBase next_base = read_message_base(board.message_dir);
  if (!next_base.problem.empty()) problem("next run: message base: " + next_base.problem);
  if (path_exists(board.report_path())) problem("next run left the report file");
  // The stopped run's reports not posted yet go in a message of their own,
  // then the next run's own in one.
  const std::size_t messages = next_base.headers.size() - headers_before;
  if (messages < 1 || messages > 2) {
    problem("next run posted " + std::to_string(messages) + " messages");
    return;
  }
  // A report file kept after its reports were posted (the signal came
  // between the posting and the deletion) is not posted again.
  const bool kept_after_posting =
      posted && report_exists && base.bodies.count(4) && base.bodies.at(4) == report.lines;
  std::vector<std::string> expected =
      report_exists && !kept_after_posting ? report.lines : std::vector<std::string>{};
  expected.insert(expected.end(), clean_report.begin(), clean_report.end());
  std::vector<std::string> next_posted;
  for (const auto& [number, body] : next_base.bodies)
    if (number > static_cast<int>(headers_before)) next_posted.insert(next_posted.end(), body.begin(), body.end());
  if (!masked_equal(next_posted, expected)) problem("next run did not post the leftover lines and its own report");
  if (messages != (expected.size() > clean_report.size() ? 2u : 1u))
    problem("next run posted " + std::to_string(messages) + " messages for " + std::to_string(expected.size()) +
            " lines");
}

// The 18 lines of one report, from a run without a signal.
std::vector<std::string> clean_report_lines() {
  BoardFixture board;
  board.write_list(list_lines);
  const ProcessResult run = run_process(telward_binary(), board.environment(), 30);
  if (run.status != 1) return {};
  const MessageBase base = read_message_base(board.message_dir);
  const auto body = base.bodies.find(4);
  return body == base.bodies.end() ? std::vector<std::string>{} : body->second;
}

TEST(StopSignals, AtRandomMomentsTheTerminalIsRestoredAndTheFilesStayWhole) {
  const std::vector<std::string> clean_report = clean_report_lines();
  ASSERT_EQ(clean_report.size(), 18u);
  // A run with these pauses lasts about 1.1 s; some moments fall after it.
  // TELWARD_SIGNAL_SEED picks other moments (the suite's are those of 8).
  const char* seed = std::getenv("TELWARD_SIGNAL_SEED");
  std::mt19937 random(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 8u);
  std::uniform_int_distribution<int> moment_us(0, 1'250'000);
  // The first line matches about 0.2 s into the run: a few moments before.
  std::uniform_int_distribution<int> early_moment_us(0, 150'000);
  std::vector<SignalCase> cases;
  const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : signals) {
    for (int i = 0; i < 14; ++i) {
      SignalCase c;
      c.signal_number = number;
      c.signal_name = name;
      c.delay = std::chrono::microseconds(i < 3 ? early_moment_us(random) : moment_us(random));
      c.on_pty = i >= 11;
      cases.push_back(c);
    }
  }
  parallel_for(cases.size(), [&](std::size_t i) { run_signal_case(cases[i], clean_report); });
  std::map<std::string, int> outcomes;
  for (const SignalCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << c.signal_name << " after " << c.delay.count() << " us"
                                    << (c.on_pty ? " on a pty" : "") << ": " << ::testing::PrintToString(c.problems);
    ++outcomes[c.outcome];
  }
  for (const auto& [outcome, count] : outcomes) std::printf("%-30s %d\n", outcome.c_str(), count);
  // The moments reach both sides of the match.
  EXPECT_GT(outcomes["status 1"], 0);
  EXPECT_GT(outcomes["status 2"], 0);
}

// Holds an exclusive lock on a file, as another node's run would: a classic
// record lock (MESSAGE.CTL) or an open-file-description lock (TELWARD.DUP).
struct HeldLock {
  int fd = -1;
  HeldLock(const std::string& path, bool open_file_description) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, open_file_description ? F_OFD_SETLK : F_SETLK, &whole) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) ::close(fd);
  }
};

// True once someone waits for a lock on the file (Linux lists waiters in
// /proc/locks with "->", by the file's device and inode).
bool lock_waited_for(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  const std::string wanted = ":" + std::to_string(info.st_ino) + " ";
  for (const std::string& line : lines_of(read_file("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(wanted) != std::string::npos) return true;
  return false;
}

// Starts a run of the board, waits until it waits for another node's lock
// on `locked_path`, sends it SIGTERM and gives its exit status (-1 when it
// did not simply exit).
int stop_a_run_waiting_for(const BoardFixture& board, const std::string& locked_path, bool open_file_description,
                           bool& waited) {
  // (No other descriptor of the file may be closed in this process
  // meanwhile: that would drop a classic lock.)
  HeldLock other_node(locked_path, open_file_description);
  EXPECT_GE(other_node.fd, 0);
  const pid_t pid = start_process(telward_binary(), board.environment(), nullptr);
  if (pid < 0) return -1;
  waited = false;
  for (int i = 0; i < 1000 && !waited; ++i) {
    waited = lock_waited_for(locked_path);
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGTERM);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

TEST(StopSignals, ARunWaitingForTheMessageBaseLockStopsAndKeepsItsReport) {
  BoardFixture board;
  const std::string control_before = read_file(board.control_path());
  bool waited = false;
  EXPECT_EQ(stop_a_run_waiting_for(board, board.control_path(), false, waited), 1) << "the caller had matched";
  EXPECT_TRUE(waited) << "the run never waited for the lock";
  // Nothing posted, the two reports kept for the next run.
  EXPECT_EQ(read_file(board.control_path()), control_before);
  bool whole = false;
  std::string problem;
  EXPECT_EQ(without_intent_lines(lines_of(read_file(board.report_path()), "\r\n", whole), problem).size(), 18u);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(whole);
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  EXPECT_EQ(next.status, 1) << next.err;
  const MessageBase base = read_message_base(board.message_dir);
  EXPECT_EQ(base.problem, "");
  // The stopped run's report in a message of its own, then the next run's.
  ASSERT_EQ(base.headers.size(), 5u);
  EXPECT_EQ(base.bodies.at(4).size(), 18u) << "the kept report";
  EXPECT_EQ(base.bodies.at(5).size(), 18u) << "the next run's own";
}

// Another node's banned run holds the report file: this banned run waits at
// its first incident, and still stops at once, with the status of a match.
TEST(StopSignals, ARunWaitingForTheReportFileLockStopsAtOnce) {
  BoardFixture board;
  const std::string control_before = read_file(board.control_path());
  bool waited = false;
  EXPECT_EQ(stop_a_run_waiting_for(board, board.report_path(), true, waited), 1) << "the caller had matched";
  EXPECT_TRUE(waited) << "the run never waited for the lock";
  EXPECT_EQ(read_file(board.control_path()), control_before);
  EXPECT_EQ(read_file(board.report_path()), "") << "nothing written into another run's report file";
}

}  // namespace
}  // namespace telward
