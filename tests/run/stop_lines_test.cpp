// The stop's second line on standard error: the time of the stop, what the
// run was doing, and the file both as the board wrote it and as the host
// has it, so that the sysop can look at the one and mend the other.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "reliability_support.h"
#include "run/run_program.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

TEST(StopDetail, NamesTheTimeTheOperationAndBothFormsOfThePath) {
  const DateTime at = moment(2027, 1, 4, 20, 1, 22, 1);
  const auto failure = [](Operation operation, std::string path, std::string host_path, std::string note = {}) {
    Failure made{"File not found", operation, 0x000D, std::move(path), {}, std::move(note), std::move(host_path)};
    return made;
  };
  const struct {
    const char* name;
    Failure failure;
    const char* expected;
  } cases[] = {
      {"a board on a drive", failure(Operation::open_read, "C:\\BBS\\SCHEDULE.BBS", "/srv/bbs/c/BBS/SCHEDULE.BBS"),
       "2027-01-04 20:01:22 while opening C:\\BBS\\SCHEDULE.BBS (/srv/bbs/c/BBS/SCHEDULE.BBS) for reading"},
      {"a board in host folders", failure(Operation::open_append, "/srv/bbs/logs\\TELWARD.LOG", "/srv/bbs/logs/TELWARD.LOG"),
       "2027-01-04 20:01:22 while opening /srv/bbs/logs/TELWARD.LOG for appending"},
      {"a name found in another case", failure(Operation::open_read, "/srv/bbs\\gt.cnf", "/srv/bbs/GT.CNF"),
       "2027-01-04 20:01:22 while opening /srv/bbs\\gt.cnf (/srv/bbs/GT.CNF) for reading"},
      {"a drive that is not named",
       failure(Operation::open_records, "E:\\MSGS\\MESSAGE.CTL", "", "drive E: is not named: set TELWARD_DRIVE_E"),
       "2027-01-04 20:01:22 while opening E:\\MSGS\\MESSAGE.CTL: drive E: is not named: set TELWARD_DRIVE_E"},
      {"bytes that would act on the terminal", failure(Operation::delete_file, "C:\\B\x1b[2J", "/c/B\x1b[2J"),
       "2027-01-04 20:01:22 while deleting C:\\B\\x1B[2J (/c/B\\x1B[2J)"},
      {"no file", failure(Operation::memory, "", ""), "2027-01-04 20:01:22 while asking for memory"},
      {"nothing to say but the time", failure(Operation::none, "", ""), "2027-01-04 20:01:22"},
  };
  for (const auto& c : cases) EXPECT_EQ(stop_detail(c.failure, at), c.expected) << c.name;
}

TEST(StopDetail, TheTimeIsTheOneHandedIn) {
  const Failure failure{"Disk full", Operation::write_text, 0x000C, "C:\\T\\TELWARD.DUP", {}, {}, "/c/T/TELWARD.DUP"};
  EXPECT_TRUE(stop_detail(failure, moment(1999, 12, 31, 23, 59, 59, 5)).starts_with("1999-12-31 23:59:59 while"));
  EXPECT_TRUE(stop_detail(failure, moment(2000, 1, 1, 0, 0, 0, 6)).starts_with("2000-01-01 00:00:00 while"));
}

// The host's local time as a stop line writes it.
std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A DOS board (every folder on drive C:) missing one file: the stop names
// it as gt.cnf and the environment wrote it and as the host has it, at the
// time of the run.
TEST(StopLines, ABoardOnADriveNamesBothPathsAndTheTime) {
  const struct {
    const char* file;      // removed, below the board's root
    const char* written;   // as the board names it
    const char* location;
  } cases[] = {
      {"board/gt.cnf", "C:\\BOARD\\gt.cnf", "0004:0001"},
      {"board/gtuser.bbs", "C:\\BOARD\\gtuser.bbs", "0007:0001"},
      {"program/TELWARD.FON", "C:\\PROGRAM\\TELWARD.FON", "000C:0001"},
      {"board/SCHEDULE.BBS", "C:\\BOARD\\SCHEDULE.BBS", "000D:0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BoardFixture board;
    // Named first: naming the folders rewrites gt.cnf.
    const auto env = board.environment_named(
        {"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", {{"TELWARD_DRIVE_C", board.root.path}}});
    std::remove((board.root / c.file).c_str());
    const std::string before = local_time_now();
    const ProcessResult run = run_process(telward_binary(), env);
    const std::string after = local_time_now();
    const StopLine stop = parse_stop_line(run.err);
    ASSERT_TRUE(stop.found) << run.err;
    EXPECT_EQ(stop.text, "File not found");
    EXPECT_EQ(stop.location, c.location);
    EXPECT_EQ(stop.detail, "while opening " + std::string(c.written) + " (" + (board.root / c.file) + ") for reading");
    EXPECT_LE(before, stop.time);
    EXPECT_LE(stop.time, after);
  }
}

}  // namespace
}  // namespace telward
