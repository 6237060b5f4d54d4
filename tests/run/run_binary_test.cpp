// The built program run as a process on scratch boards: exit statuses, stop
// texts, and what the run leaves in the board's files.
#include <gtest/gtest.h>

#include "support/board_fixture.h"
#include "support/message_records.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "run/command_line.h"

namespace telward {
namespace {

using namespace telward::support;

// The count of whole CR LF lines.
int count_crlf_lines(std::string_view text) {
  bool whole = false;
  return static_cast<int>(lines_of(text, "\r\n", whole).size());
}

using Environment = std::map<std::string, std::string>;

// One setup mistake of a sysop's first day per case: how the run ends, all
// it writes on standard error and standard output, and what it must not
// leave behind.
struct SetupMistake {
  const char* name;
  std::function<void(const BoardFixture&, Environment&)> make;
  std::vector<std::string> arguments;
  int status;
  std::function<std::string(const BoardFixture&)> err;  // the whole of standard error
  std::string out;                                      // the beginning of standard output
  bool screened;  // the run reached the list: the incident log exists
};

TEST(RunProcess, SetupMistakesFailLoudlyAndLeaveNothingBehind) {
  const auto no_err = [](const BoardFixture&) { return std::string(); };
  const auto unread_board = [](const BoardFixture& board, Environment& env) {
    env["GTPATH"] = board.root / "no-such-board";  // would stop the run if it were read
  };
  const auto unknown_option = [](const std::string& option) {
    return [option](const BoardFixture&) {
      return "telward: unknown option \"" + option +
             "\": nothing was screened (telward takes only -h, --help, -V or --version)\n";
    };
  };
  const std::string usage = "Usage: telward [-h | --help | -V | --version]\n";
  const std::string version = "telward " + std::string(program_version()) + "\n";
  const SetupMistake cases[] = {
      {"QWXPATH not set",
       [&](const BoardFixture& board, Environment& env) {
         env.erase("QWXPATH");
         unread_board(board, env);
       },
       {}, 2,
       [](const BoardFixture&) {
         return std::string("telward: QWXPATH is not set, nothing was screened: set it to TELWARD's own directory, "
                            "the one that holds TELWARD.FON (export QWXPATH=/path)\n");
       },
       "", false},
      {"QWXPATH empty", [](const BoardFixture&, Environment& env) { env["QWXPATH"] = ""; }, {}, 2,
       [](const BoardFixture&) {
         return std::string("telward: QWXPATH is not set, nothing was screened: set it to TELWARD's own directory, "
                            "the one that holds TELWARD.FON (export QWXPATH=/path)\n");
       },
       "", false},
      {"GTPATH not set", [](const BoardFixture&, Environment& env) { env.erase("GTPATH"); }, {}, 2,
       [](const BoardFixture&) {
         return std::string("telward: GTPATH is not set, nothing was screened: set it to the board's directory, "
                            "the one that holds gt.cnf (export GTPATH=/path)\n");
       },
       "", false},
      {"gt.cnf without LO",
       [](const BoardFixture& board, Environment&) {
         write_file(board.board_dir + "/gt.cnf", dos_lines({"SM=" + board.message_dir}));
       },
       {}, 2,
       [](const BoardFixture& board) {
         return "\nPath not found in module TELWARD  at address 0004:0013\nwhile looking for the LO line in " +
                board.board_dir + "/gt.cnf (it is missing or empty: add a line LO=<the log directory>)\n";
       },
       "", false},
      {"gt.cnf with an empty SM",
       [](const BoardFixture& board, Environment&) {
         write_file(board.board_dir + "/gt.cnf", dos_lines({"LO=" + board.log_dir, "SM="}));
       },
       {}, 2,
       [](const BoardFixture& board) {
         return "\nPath not found in module TELWARD  at address 0004:0013\nwhile looking for the SM line in " +
                board.board_dir + "/gt.cnf (it is missing or empty: add a line SM=<the message directory>)\n";
       },
       "", false},
      {"TELWARD_CONSOLE in capitals", [](const BoardFixture&, Environment& env) { env["TELWARD_CONSOLE"] = "ANSI"; },
       {}, 1,
       [](const BoardFixture&) {
         return std::string("telward: TELWARD_CONSOLE=\"ANSI\" ignored (not auto, ansi or none); using auto\n");
       },
       "", true},
      {"a negative TELWARD_DELAY_SCALE",
       [](const BoardFixture&, Environment& env) { env["TELWARD_DELAY_SCALE"] = "-1"; }, {}, 1,
       [](const BoardFixture&) {
         return std::string(
             "telward: TELWARD_DELAY_SCALE=\"-1\" ignored (not a decimal number of 0 or more); using 0\n");
       },
       "", true},
      {"a TELWARD_TERMINAL that does not exist",
       [](const BoardFixture& board, Environment& env) {
         env["TELWARD_CONSOLE"] = "auto";
         env["TELWARD_TERMINAL"] = board.root / "no-tty";
       },
       {}, 1,
       [](const BoardFixture& board) {
         return "telward: TELWARD_TERMINAL=\"" + board.root / "no-tty" +
                "\" cannot be opened (No such file or directory); nothing is drawn\n";
       },
       "", true},
      {"--help reads no board file", unread_board, {"--help"}, 0, no_err, usage, false},
      {"-h is --help", unread_board, {"-h"}, 0, no_err, usage, false},
      {"--version reads no board file", unread_board, {"--version"}, 0, no_err, version, false},
      {"-V is --version", unread_board, {"-V"}, 0, no_err, version, false},
      {"a node number before -V", unread_board, {"1", "-V"}, 0, no_err, version, false},
      {"a mistyped --help", unread_board, {"--hlep"}, 2, unknown_option("--hlep"), "", false},
      {"an unknown short option", unread_board, {"-x"}, 2, unknown_option("-x"), "", false},
      {"an unknown option after --help", unread_board, {"--help", "-x"}, 2, unknown_option("-x"), "", false},
      {"an option holding an escape sequence is shown escaped", unread_board, {"-\x1b]52;c;eA==\a"}, 2,
       unknown_option("-\\x1B]52;c;eA==\\x07"), "", false},
      {"a node number and a DOS-style /N1 are ignored", [](const BoardFixture&, Environment&) {}, {"1", "/N1"}, 1,
       no_err, "", true},
  };
  // Files that a run with an empty directory text would create in the
  // root directory; only checked where they are not there already.
  const std::vector<std::string> root_files = {"/TELWARD.LOG", "/MESSAGE.CTL"};
  std::vector<std::string> absent_root_files;
  for (const auto& file : root_files)
    if (!path_exists(file)) absent_root_files.push_back(file);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    write_file(board.report_path(), "a report left by an earlier run\r\n");
    Environment env = board.environment();
    c.make(board, env);
    const ProcessResult run = run_process(telward_binary(), env, 60, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(without_stop_times(run.err), c.err(board));
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    }
    EXPECT_EQ(path_exists(board.log_path()), c.screened);
    for (const auto& file : absent_root_files) {
      EXPECT_FALSE(path_exists(file)) << file;
      std::remove(file.c_str());
    }
  }
}

// The usage lists every variable the run reads, the drive letters among
// them, so that a sysop who asks --help learns of each.
TEST(RunProcess, TheUsageNamesEveryVariableTheRunReads) {
  BoardFixture board;
  const ProcessResult run = run_process(telward_binary(), board.environment(), 60, {"--help"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* variable : {"QWXPATH", "GTPATH", "TELWARD_CONSOLE", "TELWARD_TERMINAL", "TELWARD_DELAY_SCALE",
                               "TELWARD_TERMINAL_TYPE", "TELWARD_SCREEN_LOG", "TELWARD_SYSLOG", "TELWARD_PASS_FLAG",
                               "TELWARD_LOCK_WAIT", "TELWARD_CURRENT_DRIVE", "TELWARD_DRIVE_C", "TELWARD_DRIVE_A",
                               "TELWARD_DRIVE_Z"})
    EXPECT_NE(run.out.find(variable), std::string::npos) << variable << " is missing from:\n" << run.out;
}

// Runs telward with `arguments` and its standard output on `out_fd`
// (/dev/full, a pipe whose reader has gone); standard error goes to a file.
ProcessResult run_with_output_on(int out_fd, const std::vector<std::string>& arguments) {
  ScratchDir scratch;
  const std::string err_path = scratch.path + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = start_process(telward_binary(), {}, &actions, arguments);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (pid < 0) return result;
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.err = read_file(err_path);
  return result;
}

// The usage and the version are the answer: when they cannot be written,
// the run says so and fails, never status 0 with nothing printed nor an end
// by SIGPIPE.
TEST(RunProcess, AnAnswerThatCannotBeWrittenIsAFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Pipe gone;
  gone.close_read_end();
  const struct {
    const char* name;
    int fd;
    const char* reason;
  } outputs[] = {
      {"/dev/full", full, "No space left on device"},
      {"a pipe whose reader has gone", gone.write_end, "Broken pipe"},
  };
  for (const auto& output : outputs) {
    for (const char* request : {"--help", "-V"}) {
      SCOPED_TRACE(std::string(output.name) + " " + request);
      const ProcessResult run = run_with_output_on(output.fd, {request});
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "telward: the answer could not be written to standard output (" + std::string(output.reason) +
                             ")\n");
    }
  }
  ::close(full);
}

TEST(RunProcess, MissingBoardDirectoryStillDeletesALeftoverReport) {
  BoardFixture board;
  write_file(board.report_path(), "old report\r\n");
  auto env = board.environment();
  env.erase("GTPATH");
  const ProcessResult run = run_process(telward_binary(), env);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_FALSE(path_exists(board.report_path()));
  EXPECT_FALSE(path_exists(board.log_path()));
}

// Without a program directory the report file's path would name the root
// directory's: the end of the run leaves that one alone.
TEST(RunProcess, MissingProgramDirectoryDeletesNothingInTheRoot) {
  const std::string root_report = "/TELWARD.DUP";
  if (path_exists(root_report)) GTEST_SKIP() << root_report << " exists already";
  write_file(root_report, "not this run's\r\n");
  if (!path_exists(root_report)) GTEST_SKIP() << "the root directory is not writable";
  BoardFixture board;
  auto env = board.environment();
  env.erase("QWXPATH");
  const ProcessResult run = run_process(telward_binary(), env);
  const bool kept = path_exists(root_report);
  std::remove(root_report.c_str());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(kept);
}

// Nothing drawn and no scale set: the designed pauses (about 16 seconds on
// this board) would only keep the caller waiting, so there are none.
TEST(RunProcess, NothingDrawnAndNoScaleSetMeansNoPauses) {
  BoardFixture board;
  auto env = board.environment();
  env.erase("TELWARD_DELAY_SCALE");
  for (const char* console : {"none", "auto"}) {
    SCOPED_TRACE(console);
    env["TELWARD_CONSOLE"] = console;  // auto: standard output is a pipe
    board.write_list({"0299990000", "025551234"});
    const ProcessResult run = run_process(telward_binary(), env, 8);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

TEST(RunProcess, MissingFilesStopAndNameTheirStepAndFile) {
  const struct {
    const char* file;  // relative to the scratch board's root
    const char* stop;
    int status;        // 1 once the caller has matched the list
  } cases[] = {
      {"board/gt.cnf", "File not found in module TELWARD  at address 0004:0001", 2},
      {"board/gtuser.bbs", "File not found in module TELWARD  at address 0007:0001", 2},
      {"program/TELWARD.FON", "File not found in module TELWARD  at address 000C:0001", 2},
      {"board/SCHEDULE.BBS", "File not found in module TELWARD  at address 000D:0001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BoardFixture board;
    std::remove((board.root / c.file).c_str());
    const ProcessResult run = run_process(telward_binary(), board.environment());
    // The stop line, then the operation and the path as the run formed it.
    EXPECT_EQ(without_stop_times(run.err), "\n" + std::string(c.stop) + "\nwhile opening " + board.root / c.file + " for reading\n");
    EXPECT_EQ(run.status, c.status);
  }
}

// The demo on the sample board: the sample caller JOHN SMITH is found by
// his whole name although JOHN SMITHERS stands before him, his number
// matches the bare line and not the one written with brackets.
TEST(RunProcess, DemoOnTheSampleBoardFindsTheWholeName) {
  ScratchDir scratch;
  const ProcessResult run =
      run_process("/bin/sh", {{"TMPDIR", scratch.path}}, 60,
                  {std::string(TELWARD_SOURCE_DIR) + "/samples/run-demo.sh", TELWARD_BUILD_DIR});
  EXPECT_NE(run.out.find("telward ended with status 1\n"), std::string::npos) << run.out << run.err;
  const std::string marker = "The sample board after the run: ";
  const auto at = run.out.find(marker);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string board = run.out.substr(at + marker.size(), run.out.find('\n', at) - at - marker.size());
  const std::string log = read_file(board + "/logs/TELWARD.LOG");
  EXPECT_EQ(log.find("555-4444"), std::string::npos) << "JOHN SMITHERS' number";
  const std::string text = read_file(board + "/msgs/GTMSGS/00001.MES");
  EXPECT_NE(text.find("Using The BANNED Phone Number : 025551234 "), std::string::npos) << text;
  EXPECT_EQ(text.find("Number : (02) 555-1234"), std::string::npos) << "the formatted list line never matches";
}

// The sample board as a DOS board in an emulator keeps it: every folder
// named C:\..., drive C: a host folder named by TELWARD_DRIVE_C. The sample
// caller is refused, and his log entry and message land on that drive, in
// the folders the board's GT.CNF names; no file or folder named like a
// drive appears anywhere.
TEST(RunProcess, DosDemoScreensTheBoardOnItsDrive) {
  ScratchDir scratch;
  const ProcessResult run = run_process(
      "/bin/sh", {{"TMPDIR", scratch.path}, {"TELWARD_CONSOLE", "none"}, {"TELWARD_DELAY_SCALE", "0"}}, 60,
      {std::string(TELWARD_SOURCE_DIR) + "/samples/run-dos-demo.sh", TELWARD_BUILD_DIR});
  EXPECT_NE(run.out.find("telward ended with status 1\n"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string marker = "Drive C: of the sample DOS board after the run: ";
  const auto at = run.out.find(marker);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string drive = run.out.substr(at + marker.size(), run.out.find('\n', at) - at - marker.size());

  const std::string log = read_file(drive + "/BBS/LOGS/TELWARD.LOG");
  EXPECT_EQ(count_crlf_lines(log), 2 + 14) << log;
  EXPECT_NE(log.find("JOHN SMITH"), std::string::npos) << log;
  const auto headers = read_message_control(drive + "/BBS/MSGS/MESSAGE.CTL");
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[3].sender, "JOHN SMITH");
  EXPECT_EQ(headers[3].recipient, "SUE SYSOP");
  const std::string text = read_file(drive + "/BBS/MSGS/GTMSGS/00001.MES");
  EXPECT_NE(text.find("Using The BANNED Phone Number : 025551234 "), std::string::npos) << text;
  EXPECT_FALSE(path_exists(drive + "/TELWARD/TELWARD.DUP"));

  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path)) {
    EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos) << entry.path();
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
    EXPECT_EQ(entry.path().filename().string().find(':'), std::string::npos) << entry.path();
  }
}

TEST(RunProcess, BannedCallerIsReportedLoggedPostedAndRefused) {
  BoardFixture board;
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(path_exists(board.report_path()));
  EXPECT_EQ(count_crlf_lines(read_file(board.log_path())), 2 + 14);

  const auto headers = read_message_control(board.control_path());
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[3].number, 4);
  EXPECT_EQ(headers[3].sender, "JOHN SMITH");
  EXPECT_EQ(headers[3].recipient, "SUE SYSOP");
  EXPECT_EQ(headers[3].subject, "My Phone No Is Banned");

  const std::string text = read_file(board.text_path("00001.MES"));
  const auto start = text.find("\x18SOM3\r\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(count_crlf_lines(text.substr(start)), 1 + 18);
  EXPECT_NE(text.find("Using The BANNED Phone Number : 025551234"), std::string::npos);
}

TEST(RunProcess, CleanCallerGetsOnlyTheLogHeader) {
  BoardFixture board;
  board.write_list({"0299990000", "(02) 555-1234", " 025551234"});
  const std::string control_before = read_file(board.control_path());
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_crlf_lines(read_file(board.log_path())), 2);
  EXPECT_EQ(read_file(board.control_path()), control_before);
  EXPECT_FALSE(path_exists(board.report_path()));
}

TEST(RunProcess, TwoMatchesGiveOneMessageCarryingBothReports) {
  BoardFixture board;
  board.write_list({"025551234", "0299990000", "025551234   "});
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(count_crlf_lines(read_file(board.log_path())), 2 + 2 * 14);
  EXPECT_EQ(read_message_control(board.control_path()).size(), 4u);
  const std::string text = read_file(board.text_path("00001.MES"));
  EXPECT_EQ(count_crlf_lines(text.substr(text.find("\x18SOM3"))), 1 + 36);
}

TEST(RunProcess, EmptyLeftoverReportIsDeletedAndNothingPosted) {
  BoardFixture board;
  board.write_list({"0299990000"});
  write_file(board.report_path(), "");
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(path_exists(board.report_path()));
  EXPECT_EQ(read_message_control(board.control_path()).size(), 3u);
}

TEST(RunProcess, LeftoverReportOfAStoppedRunIsPostedForACleanCaller) {
  BoardFixture board;
  board.write_list({"0299990000"});
  write_file(board.report_path(), dos_lines({"an earlier report", "", "its last line"}));
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(path_exists(board.report_path()));
  ASSERT_EQ(read_message_control(board.control_path()).size(), 4u);
  const std::string text = read_file(board.text_path("00001.MES"));
  EXPECT_NE(text.find(dos_lines({"\x18SOM3", "an earlier report", "", "its last line"})), std::string::npos);
}

TEST(RunProcess, StoredLineBreaksCannotForgeAMessageStart) {
  BoardFixture board;
  UserRecordFields caller = john_smith();
  caller.address_line1 = "1 Road\r\x18SOM4\r";
  board.write_users({caller});
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 1) << run.err;
  // A reader of the message base takes the start mark after any line end:
  // three messages were there, one was posted.
  const std::string text = read_file(board.text_path("00001.MES"));
  int starts = text.rfind("\x18SOM", 0) == 0 ? 1 : 0;
  for (std::size_t at = 0; (at = text.find("\x18SOM", at + 1)) != std::string::npos;)
    if (text[at - 1] == '\r' || text[at - 1] == '\n') ++starts;
  EXPECT_EQ(starts, 4);
}

TEST(RunProcess, StopAfterAMatchEndsWithStatusOneAndKeepsTheReport) {
  BoardFixture board;
  std::filesystem::remove_all(board.message_dir + "/GTMSGS");
  const ProcessResult run = run_process(telward_binary(), board.environment());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Path not found in module TELWARD  at address 000D:0003"), std::string::npos) << run.err;
  EXPECT_TRUE(path_exists(board.report_path()));
}

}  // namespace
}  // namespace telward
