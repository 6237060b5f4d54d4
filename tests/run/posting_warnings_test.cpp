// A clean caller's run says on standard error what would stop a banned
// caller's posting (a message folder on a drive that is not named, a
// missing GTMSGS, a board address file not there, no message number left),
// one line each, and keeps its status; nothing is written for it. Reports
// left by a stopped run that cannot be posted stop the run naming the real
// cause: the message folder's drive, not the report file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"

namespace telward {
namespace {

using namespace telward::support;
using Env = std::map<std::string, std::string>;

const std::string warning = "telward: a banned caller's posting would stop with ";

TEST(PostingWarnings, ACleanRunWarnsOfEachPathOnlyABannedCallerUses) {
  const struct {
    const char* name;
    std::function<Env(const BoardFixture&)> arrange;
    std::function<std::vector<std::string>(const BoardFixture&)> warnings;
  } cases[] = {
      {"nothing wrong", [](const BoardFixture& b) { return b.environment(); },
       [](const BoardFixture&) { return std::vector<std::string>{}; }},
      {"the message folder on a drive that is not named",
       [](const BoardFixture& b) { return b.environment_named({b.program_dir, b.board_dir, b.log_dir, "D:\\MSGS", {}}); },
       [](const BoardFixture&) {
         return std::vector<std::string>{warning + "\"Path not found\" while opening D:\\MSGS\\MESSAGE.CTL: drive D: "
                                                   "is not named: set TELWARD_DRIVE_D to the host folder of the "
                                                   "board's D: drive"};
       }},
      {"no GTMSGS",
       [](const BoardFixture& b) {
         std::filesystem::remove_all(b.message_dir + "/GTMSGS");
         return b.environment();
       },
       [](const BoardFixture& b) {
         return std::vector<std::string>{warning + "\"Path not found\" while opening " + b.text_path("00001.MES") +
                                         " for appending"};
       }},
      {"GTMSGS on a drive named, its folder missing",
       [](const BoardFixture& b) {
         std::filesystem::remove_all(b.message_dir + "/GTMSGS");
         return b.environment_named(
             {b.program_dir, b.board_dir, b.log_dir, "M:\\", {{"TELWARD_DRIVE_M", b.message_dir}}});
       },
       [](const BoardFixture& b) {
         return std::vector<std::string>{warning + "\"Path not found\" while opening M:\\\\GTMSGS\\00001.MES (" +
                                         b.text_path("00001.MES") + ") for appending"};
       }},
      {"no SCHEDULE.BBS and no NODELIST.BBS",
       [](const BoardFixture& b) {
         std::filesystem::remove(b.board_dir + "/SCHEDULE.BBS");
         std::filesystem::remove(b.board_dir + "/NODELIST.BBS");
         return b.environment();
       },
       [](const BoardFixture& b) {
         return std::vector<std::string>{
             warning + "\"File not found\" while opening " + b.board_dir + "/SCHEDULE.BBS for reading",
             warning + "\"File not found\" while opening " + b.board_dir + "/NODELIST.BBS for reading"};
       }},
      {"no message number left",
       [](const BoardFixture& b) {
         write_message_control(b.control_path(), std::vector<std::int16_t>{1, 2, 32767});
         return b.environment();
       },
       [](const BoardFixture& b) {
         return std::vector<std::string>{warning + "\"Bad record number\" while choosing the next message number in " +
                                         b.control_path()};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");  // not on the list
    const Env env = c.arrange(board);
    const auto before = snapshot_tree(board.root.path);
    const ProcessResult run = run_process(telward_binary(), env);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (const std::string& line : c.warnings(board)) expected += line + "\n";
    EXPECT_EQ(run.err, expected);
    // The looking wrote nothing: the clean run changes only its log.
    for (const std::string& changed : changed_paths(before, snapshot_tree(board.root.path)))
      EXPECT_EQ(changed, "logs/TELWARD.LOG");
  }
}

// SM on a drive that is not named, and reports a stopped run left: every
// run posts them first and stops there, and its stop names the message
// folder's drive and the variable to set, and keeps the reports. The check
// fails the report file for the same cause, and never advises removing it.
TEST(PostingWarnings, ReportsThatCannotBePostedStopNamingTheRealCause) {
  BoardFixture board;
  board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");
  const std::string leftover = dos_lines({"a report left by a stopped run", "its last line"});
  write_file(board.report_path(), leftover);
  const Env env = board.environment_named({board.program_dir, board.board_dir, board.log_dir, "D:\\MSGS", {}});
  const ProcessResult run = run_process(telward_binary(), env);
  EXPECT_EQ(run.status, 2);
  const StopLine stop = parse_stop_line(run.err);
  ASSERT_TRUE(stop.found) << run.err;
  EXPECT_EQ(stop.text, "Path not found");
  EXPECT_EQ(stop.detail, "while opening D:\\MSGS\\MESSAGE.CTL: drive D: is not named: set TELWARD_DRIVE_D to the "
                         "host folder of the board's D: drive");
  EXPECT_EQ(read_file(board.report_path()), leftover) << "the reports wait for the next run";

  const ProcessResult check = run_process(telward_check_binary(), env);
  EXPECT_EQ(check.status, 1);
  const std::string said = joined_lines(check.out);
  const std::size_t item = said.find("FAIL TELWARD.DUP ");
  ASSERT_NE(item, std::string::npos) << check.out;
  const std::string finding = said.substr(item, said.find(" FAIL ", item + 1) - item);
  EXPECT_NE(finding.find("stops with \"Path not found\" while opening D:\\MSGS\\MESSAGE.CTL: drive D: is not named: "
                         "set TELWARD_DRIVE_D"),
            std::string::npos)
      << finding;
  EXPECT_EQ(finding.find("remove"), std::string::npos) << finding;
  EXPECT_NE(finding.find("keep the file"), std::string::npos) << finding;
}

}  // namespace
}  // namespace telward
