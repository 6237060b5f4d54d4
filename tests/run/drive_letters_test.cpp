// A board laid out as a DOS board writes it: every folder named with a
// drive letter (QWXPATH, GTPATH, LO, SM), each drive a host folder named by
// TELWARD_DRIVE_*. The run gives the same results as on the same board named
// with host paths; a drive that is not named stops the run where it first
// uses the path, naming the variable to set; nothing named like a drive
// appears on the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Env = std::map<std::string, std::string>;

// How a board's folders are named: the four directory texts and the drives.
struct Naming {
  const char* name;
  std::string program, board, log, message;   // QWXPATH, GTPATH, LO, SM
  std::function<Env(const BoardFixture&)> drives;
};

Env name_folders(const BoardFixture& board, const Naming& naming) {
  return board.environment_named({naming.program, naming.board, naming.log, naming.message, naming.drives(board)});
}

Env drive_c(const BoardFixture& b) { return {{"TELWARD_DRIVE_C", b.root.path}}; }

const Naming drive_namings[] = {
    {"upper case", "C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", drive_c},
    {"lower-case letters", "c:\\program", "c:\\board", "c:\\logs", "c:\\msgs", drive_c},
    {"a trailing / in the value", "C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS",
     [](const BoardFixture& b) { return Env{{"TELWARD_DRIVE_C", b.root.path + "/"}}; }},
    {"two drives", "C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "D:\\",
     [](const BoardFixture& b) { return Env{{"TELWARD_DRIVE_C", b.root.path}, {"TELWARD_DRIVE_D", b.message_dir}}; }},
    {"C:BOARD from the drive's root", "C:PROGRAM", "C:BOARD", "C:LOGS", "C:MSGS", drive_c},
    {"no letter: on the current drive, C:", "\\PROGRAM", "\\BOARD", "\\LOGS", "\\MSGS", drive_c},
    {"no letter: on the current drive, D:", "\\PROGRAM", "C:\\BOARD", "\\LOGS", "\\MSGS",
     [](const BoardFixture& b) {
       return Env{{"TELWARD_DRIVE_C", b.root.path}, {"TELWARD_DRIVE_D", b.root.path}, {"TELWARD_CURRENT_DRIVE", "d"}};
     }},
};

// What a run did to its board, in terms that do not depend on how its
// folders were named.
struct Outcome {
  int status = -1;
  std::string err;
  std::vector<std::string> log;           // digits masked: the clock differs
  std::size_t headers = 0;
  std::vector<std::string> last_message;  // digits masked
  bool report_left = false;
};

Outcome outcome_of(const BoardFixture& board, const ProcessResult& run) {
  Outcome outcome;
  outcome.status = run.status;
  outcome.err = run.err;
  for (const std::string& line : lines_of(read_file(board.log_path()), "\r\n")) outcome.log.push_back(mask_digits(line));
  const MessageBase base = read_message_base(board.message_dir);
  outcome.headers = base.headers.size();
  if (!base.headers.empty()) {
    const auto body = base.bodies.find(static_cast<int>(base.headers.size()));
    if (body != base.bodies.end())
      for (const std::string& line : body->second) outcome.last_message.push_back(mask_digits(line));
  }
  outcome.report_left = path_exists(board.report_path());
  return outcome;
}

// Entries named like a drive ("C:", "c:BBS") under `root`, to `depth` levels.
std::vector<std::string> drive_like_entries(const std::string& root, int depth) {
  static const std::regex drive_like("^[A-Za-z]:.*");
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it.depth() >= depth) it.disable_recursion_pending();
    if (std::regex_match(it->path().filename().string(), drive_like)) found.push_back(it->path().string());
  }
  return found;
}

const char* const callers[] = {"1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY", "1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY"};

TEST(DriveLetters, ABoardNamedWithDrivesRunsAsTheSameBoardNamedWithHostPaths) {
  const std::string working = std::filesystem::current_path().string();
  const std::vector<std::string> drive_like_before = drive_like_entries(working, 0);
  for (const Naming& naming : drive_namings) {
    for (const char* caller : callers) {
      SCOPED_TRACE(std::string(naming.name) + ", " + caller);
      BoardFixture host_board;
      host_board.write_caller_line(caller);
      const Outcome expected = outcome_of(host_board, run_process(telward_binary(), host_board.environment()));

      BoardFixture drive_board;
      drive_board.write_caller_line(caller);
      const Env env = name_folders(drive_board, naming);
      const Outcome got = outcome_of(drive_board, run_process(telward_binary(), env));
      EXPECT_EQ(got.status, expected.status) << got.err;
      EXPECT_EQ(got.err, expected.err);
      EXPECT_EQ(got.log, expected.log);
      EXPECT_EQ(got.headers, expected.headers);
      EXPECT_EQ(got.last_message, expected.last_message);
      EXPECT_EQ(got.report_left, expected.report_left);
      EXPECT_EQ(drive_like_entries(drive_board.root.path, 8), std::vector<std::string>{});
    }
  }
  // The banned caller was refused and the clean one let in, above: the
  // outcomes compared were the real ones.
  BoardFixture board;
  EXPECT_EQ(run_process(telward_binary(), name_folders(board, drive_namings[0])).status, 1);
  EXPECT_EQ(drive_like_entries(working, 0), drive_like_before) << "made in the working directory";
  EXPECT_EQ(drive_like_entries("/", 0), std::vector<std::string>{}) << "made in the root directory";
}

// A drive that is not named, or named by a value that is not an absolute
// path: "Path not found" where the run first uses the path, the status of
// the design (2, or 1 after a match), and the variable to set named.
TEST(DriveLetters, ADriveThatIsNotNamedStopsWhereItsPathIsFirstUsed) {
  const auto host = [](const BoardFixture& b) {
    return Naming{"", b.program_dir, b.board_dir, b.log_dir, b.message_dir, [](const BoardFixture&) { return Env{}; }};
  };
  const struct {
    const char* name;
    std::function<Naming(const BoardFixture&)> naming;
    const char* location;
    int status;
    const char* formed;        // the path the stop names, as the board wrote it
    const char* drive;
    const char* warning;       // the line before the stop; "" for none
    std::vector<std::string> changed;  // what the run may change: the reports it keeps
  } cases[] = {
      {"LO", [&](const BoardFixture& b) { Naming n = host(b); n.log = "E:\\BBS\\LOGS"; return n; }, "000B:0001", 2,
       "E:\\BBS\\LOGS\\TELWARD.LOG", "E", "", {}},
      {"SM", [&](const BoardFixture& b) { Naming n = host(b); n.message = "e:\\bbs\\msgs"; return n; }, "000D:0007", 1,
       "e:\\bbs\\msgs\\MESSAGE.CTL", "E", "", {"logs/TELWARD.LOG", "program/TELWARD.DUP"}},
      {"QWXPATH", [&](const BoardFixture& b) { Naming n = host(b); n.program = "E:\\TELWARD"; return n; }, "000C:0001",
       2, "E:\\TELWARD\\TELWARD.FON", "E", "", {}},
      {"GTPATH", [&](const BoardFixture& b) { Naming n = host(b); n.board = "E:\\BBS"; return n; }, "0004:0001", 2,
       "E:\\BBS\\gt.cnf", "E", "", {}},
      {"no drive named at all",
       [](const BoardFixture&) {
         return Naming{"", "C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", [](const BoardFixture&) { return Env{}; }};
       },
       "0004:0001", 2, "C:\\BOARD\\gt.cnf", "C", "", {}},
      {"a relative value",
       [](const BoardFixture&) {
         return Naming{"", "C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS",
                       [](const BoardFixture&) { return Env{{"TELWARD_DRIVE_C", "bbs/c"}}; }};
       },
       "0004:0001", 2, "C:\\BOARD\\gt.cnf", "C",
       "telward: TELWARD_DRIVE_C=\"bbs/c\" ignored (not an absolute path); drive C: is not named\n", {}},
      {"LO without a letter, its current drive not named",
       [&](const BoardFixture& b) {
         Naming n = host(b);
         n.log = "\\BBS\\LOGS";
         n.drives = [](const BoardFixture& d) { return Env{{"TELWARD_DRIVE_D", d.root.path}}; };
         return n;
       },
       "000B:0001", 2, "\\BBS\\LOGS\\TELWARD.LOG", "C", "", {}},
      {"SM without a letter, the current drive E: not named",
       [&](const BoardFixture& b) {
         Naming n = host(b);
         n.message = "\\MSGS";
         n.drives = [](const BoardFixture& d) {
           return Env{{"TELWARD_DRIVE_C", d.root.path}, {"TELWARD_CURRENT_DRIVE", "E:"}};
         };
         return n;
       },
       "000D:0007", 1, "\\MSGS\\MESSAGE.CTL", "E", "", {"logs/TELWARD.LOG", "program/TELWARD.DUP"}},
  };
  const std::string working = std::filesystem::current_path().string();
  const std::vector<std::string> drive_like_before = drive_like_entries(working, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    // A log with its header already, so that a run stopped before the
    // screening changes no file at all.
    write_file(board.log_path(), dos_lines({" the log's header"}));
    const Env env = name_folders(board, c.naming(board));
    const auto before = snapshot_tree(board.root.path);
    const ProcessResult run = run_process(telward_binary(), env);
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_TRUE(run.err.starts_with(c.warning)) << run.err;
    const StopLine stop = parse_stop_line(run.err.substr(std::string_view(c.warning).size()));
    ASSERT_TRUE(stop.found) << run.err;
    EXPECT_EQ(stop.text, "Path not found");
    EXPECT_EQ(stop.location, c.location);
    const std::string drive = std::string(c.drive) + ":";
    EXPECT_NE(stop.detail.find(" " + std::string(c.formed)), std::string::npos) << stop.detail;
    EXPECT_TRUE(stop.detail.ends_with("drive " + drive + " is not named: set TELWARD_DRIVE_" + c.drive +
                                      " to the host folder of the board's " + drive + " drive"))
        << stop.detail;
    EXPECT_EQ(changed_paths(before, snapshot_tree(board.root.path)), c.changed);
    EXPECT_EQ(drive_like_entries(board.root.path, 8), std::vector<std::string>{});
  }
  EXPECT_EQ(drive_like_entries(working, 0), drive_like_before) << "made in the working directory";
}

}  // namespace
}  // namespace telward
