// The built program run as a process on scratch boards: exit statuses, stop
// texts, and what the run leaves in the board's files.
#include <gtest/gtest.h>

#include "support/board_fixture.h"
#include "support/message_records.h"

#include <cstdio>
#include <filesystem>

namespace telward {
namespace {

using namespace telward::testing;

// The count of whole CR LF lines.
int count_crlf_lines(std::string_view text) {
  bool whole = false;
  return static_cast<int>(lines_of(text, "\r\n", whole).size());
}

TEST(RunProcess, MissingProgramDirectoryEndsCleanWithoutReadingTheBoard) {
  BoardFixture board;
  auto env = board.environment();
  env.erase("QWXPATH");
  env["GTPATH"] = board.root / "no-such-board";  // would stop the run if it were read
  const ProcessResult run = run_process(telward_binary(), env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(path_exists(board.log_path()));
}

TEST(RunProcess, EmptyProgramDirectoryCountsAsMissing) {
  BoardFixture board;
  auto env = board.environment();
  env["QWXPATH"] = "";
  const ProcessResult run = run_process(telward_binary(), env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(path_exists(board.log_path()));
}

TEST(RunProcess, MissingBoardDirectoryStillDeletesALeftoverReport) {
  BoardFixture board;
  write_file(board.report_path(), "old report\r\n");
  auto env = board.environment();
  env.erase("GTPATH");
  const ProcessResult run = run_process(telward_binary(), env);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(path_exists(board.report_path()));
  EXPECT_FALSE(path_exists(board.log_path()));
}

TEST(RunProcess, MissingFilesStopAndNameTheirStep) {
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
    EXPECT_NE(run.err.find(c.stop), std::string::npos) << run.err;
    EXPECT_EQ(run.status, c.status);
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
