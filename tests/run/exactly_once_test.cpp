// Every incident reaches the sysop exactly once: runs of the same banned
// caller, one after the other within a minute (their reports the same but
// for the clock's digits), stopped at the worst moments, as a caller who
// hangs up or a sysop's kill stops them: after the reports are written and
// before the posting (the log notice), and after the posting and before the
// report file is deleted (the "Sending Msg" notice). A clean caller's run
// follows. The reports posted never outnumber the log's entries, and once
// the clean run has posted what was left they equal them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Clock = std::chrono::steady_clock;

const std::string log_notice = " To Log File";
const std::string sending_notice = " Sending Msg #";

// One banned run: left alone (signal 0), or sent `signal_number` once the
// screen log shows `notice` being held.
struct Stop {
  int signal_number = 0;
  std::string notice;
};

// Runs the program with `env`, its screen log at `screen_log`, and stops it
// as `stop` says; gives its exit status (128 + the signal when it killed
// it), or -1 when the notice never showed.
int run_stopped(std::map<std::string, std::string> env, const std::string& screen_log, const Stop& stop) {
  ::unlink(screen_log.c_str());
  env["TELWARD_SCREEN_LOG"] = screen_log;
  env["TELWARD_DELAY_SCALE"] = "0.05";  // a notice is still held for a tenth of a second or more
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  const pid_t pid = start_process(telward_binary(), env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;

  bool seen = stop.signal_number == 0;
  int wait_status = 0;
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) break;
    if (Clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      return -1;
    }
    if (!seen && read_file(screen_log).find(stop.notice) != std::string::npos) {
      ::kill(pid, stop.signal_number);
      seen = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!seen) return -1;
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Reports in the messages posted since the board's first three, and the
// incidents in the log; a problem for anything that is not whole.
struct Tally {
  std::size_t posted = 0;
  std::size_t entries = 0;
  std::string problem;
};

Tally tally(const BoardFixture& board) {
  Tally t;
  const MessageBase base = read_message_base(board.message_dir);
  t.problem = base.problem;
  for (const MessageHeader& header : base.headers) {
    if (header.number <= messages_before) continue;
    const auto body = base.bodies.find(header.number);
    const std::size_t lines = body == base.bodies.end() ? 0 : body->second.size();
    if (lines == 0 || lines % report_lines != 0) t.problem += " message " + std::to_string(header.number) + " is not whole reports;";
    t.posted += lines / report_lines;
  }
  bool whole = true;
  const std::vector<std::string> log = lines_of(read_file(board.log_path()), "\r\n", whole);
  if (!whole || log.size() < log_header_lines || (log.size() - log_header_lines) % log_entry_lines != 0)
    t.problem += " the log is not whole entries;";
  else
    t.entries = (log.size() - log_header_lines) / log_entry_lines;
  return t;
}

TEST(ExactlyOnce, TheSameCallerStoppedAtTheWorstMomentsThenACleanCaller) {
  const Stop none{};
  const Stop hangs_up_before_posting{SIGHUP, log_notice};
  const Stop terminated_before_posting{SIGTERM, log_notice};
  const Stop terminated_while_sending{SIGTERM, sending_notice};
  const Stop hangs_up_while_sending{SIGHUP, sending_notice};
  const Stop killed_while_sending{SIGKILL, sending_notice};
  const struct {
    const char* name;
    std::vector<Stop> runs;  // the same banned caller's runs, in order
  } cases[] = {
      {"posted, then stopped after writing its reports (hangs up)", {none, hangs_up_before_posting}},
      {"posted, then stopped after writing its reports (SIGTERM)", {none, terminated_before_posting}},
      {"stopped after writing its reports, twice", {terminated_before_posting, hangs_up_before_posting}},
      {"stopped during the Sending Msg notice, then again", {terminated_while_sending, none}},
      {"stopped during the Sending Msg notice twice in a row", {terminated_while_sending, hangs_up_while_sending}},
      {"killed during the Sending Msg notice twice in a row", {killed_while_sending, killed_while_sending}},
      {"posted, stopped while sending, then stopped before posting",
       {none, terminated_while_sending, hangs_up_before_posting}},
      {"stopped before posting, then stopped while sending", {hangs_up_before_posting, terminated_while_sending}},
  };
  // The cases run side by side; each records what it finds.
  const std::size_t count = std::size(cases);
  std::vector<std::vector<std::string>> problems(count);
  parallel_for(count, [&](std::size_t index) {
    const auto& c = cases[index];
    const auto problem = [&](const std::string& text) { problems[index].push_back(text); };
    BoardFixture board;
    board.write_list({"025551234", "0299990000", "025551234  "});
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      const std::string run = "banned run " + std::to_string(i + 1) + ": ";
      const int status = run_stopped(board.environment(), board.root / "screen.log", c.runs[i]);
      if (status != (c.runs[i].signal_number == SIGKILL ? 128 + SIGKILL : 1))
        problem(run + "ended with " + std::to_string(status));
      const Tally t = tally(board);
      if (!t.problem.empty()) problem(run + t.problem);
      if (t.posted > t.entries) problem(run + std::to_string(t.posted) + " reports posted for " +
                                        std::to_string(t.entries) + " incidents");
      if (t.entries != 2 * (i + 1)) problem(run + std::to_string(t.entries) + " log entries");
    }
    board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");
    const ProcessResult clean = run_process(telward_binary(), board.environment(), 30);
    if (clean.status != 0) problem("the clean run ended with " + std::to_string(clean.status) + clean.err);
    if (path_exists(board.report_path())) problem("the clean run left the report file");
    const Tally t = tally(board);
    if (!t.problem.empty()) problem("after the clean run: " + t.problem);
    if (t.posted != t.entries || t.entries != 2 * c.runs.size())
      problem("after the clean run: " + std::to_string(t.posted) + " reports posted for " +
              std::to_string(t.entries) + " incidents");
  });
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_TRUE(problems[i].empty()) << cases[i].name << ": " << ::testing::PrintToString(problems[i]);
}

}  // namespace
}  // namespace telward
