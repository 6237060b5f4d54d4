// The pass flag (TELWARD_PASS_FLAG), the verdict a DOS batch can test when
// its emulator loses the exit status: removed as the run starts, made
// (atomically, one line) only when the run ends with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Env = std::map<std::string, std::string>;

const char* const clean_caller = "1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY";

// Starts the run and sends it SIGTERM once it screens (its log header is
// written, the step before); gives its exit status.
int killed_while_screening(const BoardFixture& board, const Env& env) {
  const pid_t pid = start_process(telward_binary(), env, nullptr);
  if (pid < 0) return -1;
  for (int i = 0; i < 2000 && !path_exists(board.log_path()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGTERM);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

TEST(PassFlag, MadeOnlyWhenTheRunEndsWithStatusZero) {
  const struct {
    const char* name;
    bool stale;                // a flag from an earlier caller's run is there
    bool dos_path;             // the flag named C:\PROGRAM\NODE1.OK through TELWARD_DRIVE_C
    std::function<void(BoardFixture&, Env&)> arrange;
    bool killed;               // SIGTERM while the list is screened
    int status;
    bool flag;
  } cases[] = {
      {"a clean caller", false, false, [](BoardFixture& b, Env&) { b.write_caller_line(clean_caller); }, false, 0, true},
      {"a clean caller, a stale flag", true, false, [](BoardFixture& b, Env&) { b.write_caller_line(clean_caller); },
       false, 0, true},
      {"a clean caller, the flag on a DOS drive", true, true,
       [](BoardFixture& b, Env&) { b.write_caller_line(clean_caller); }, false, 0, true},
      {"a banned caller, a stale flag", true, false, [](BoardFixture&, Env&) {}, false, 1, false},
      {"a screening that fails (no list), a stale flag", true, false,
       [](BoardFixture& b, Env&) {
         b.write_caller_line(clean_caller);
         std::filesystem::remove(b.program_dir + "/TELWARD.FON");
       },
       false, 2, false},
      {"QWXPATH missing, a stale flag", true, false, [](BoardFixture&, Env& env) { env.erase("QWXPATH"); }, false, 2,
       false},
      {"a clean caller's run killed while it screens, a stale flag", true, false,
       [](BoardFixture& b, Env& env) {
         b.write_caller_line(clean_caller);
         b.write_list(std::vector<std::string>(40, "0299990000"));
         env["TELWARD_DELAY_SCALE"] = "0.2";
       },
       true, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    Env env = board.environment();
    const std::string flag = board.program_dir + "/NODE1.OK";
    env["TELWARD_PASS_FLAG"] = c.dos_path ? "C:\\PROGRAM\\NODE1.OK" : flag;
    if (c.dos_path) env["TELWARD_DRIVE_C"] = board.root.path;
    if (c.stale) write_file(flag, "stale\r\n");
    c.arrange(board, env);
    int status = -1;
    std::string err;
    if (c.killed) {
      status = killed_while_screening(board, env);
    } else {
      const ProcessResult run = run_process(telward_binary(), env, 30);
      status = run.status;
      err = run.err;
    }
    EXPECT_EQ(status, c.status) << err;
    EXPECT_EQ(path_exists(flag), c.flag);
    if (c.flag) {
      // One line: the date, the time and the caller's name.
      static const std::regex line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} MARY JONES\r\n");
      EXPECT_TRUE(std::regex_match(read_file(flag), line)) << read_file(flag);
    }
    // Only the flag: no temporary file stays beside it.
    for (const auto& entry : std::filesystem::directory_iterator(board.program_dir))
      EXPECT_EQ(entry.path().filename().string().find("NODE1.OK."), std::string::npos) << entry.path();
  }
}

// A flag that cannot be removed stops the run before it reads a board file:
// status 2, its reason on standard error, nothing screened.
TEST(PassFlag, AFlagThatCannotBeRemovedStopsTheRunFirst) {
  const struct {
    const char* name;
    std::function<std::string(const BoardFixture&)> arrange;  // gives the flag's path
    const char* text;
  } cases[] = {
      {"a directory in its place",
       [](const BoardFixture& b) {
         make_directory(b.program_dir + "/NODE1.OK");
         return b.program_dir + "/NODE1.OK";
       },
       "Path/File access error"},
      {"its folder missing", [](const BoardFixture& b) { return b.root / "gone/NODE1.OK"; }, "Path not found"},
      {"on a drive not named", [](const BoardFixture&) { return std::string("E:\\NODE1.OK"); }, "Path not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_caller_line(clean_caller);
    Env env = board.environment();
    env["TELWARD_PASS_FLAG"] = c.arrange(board);
    const auto before = snapshot_tree(board.root.path);
    const ProcessResult run = run_process(telward_binary(), env, 30);
    EXPECT_EQ(run.status, 2) << run.err;
    const StopLine stop = parse_stop_line(run.err);
    ASSERT_TRUE(stop.found) << run.err;
    EXPECT_EQ(stop.text, c.text);
    EXPECT_EQ(stop.location, "000F:000B");
    EXPECT_NE(stop.detail.find("while deleting "), std::string::npos) << stop.detail;
    EXPECT_EQ(changed_paths(before, snapshot_tree(board.root.path)), std::vector<std::string>{}) << "nothing screened";
  }
}

}  // namespace
}  // namespace telward
