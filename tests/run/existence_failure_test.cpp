// The existence test of the incident log and of the report file, failing
// with anything but "no such file" (EMFILE, EIO, EACCES): the run stops with
// that failure's text, and reports left by a stopped run are never deleted
// unposted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

// A clean caller online, a log, and reports left by a run that stopped:
// this run's posting step tests for the report file and posts them.
struct LeftoverBoard {
  BoardFixture board;
  std::string leftover = dos_lines({"a report left by a stopped run", "its last line"});
  LeftoverBoard() {
    board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");
    write_file(board.log_path(), dos_lines({" an old log"}));
    write_file(board.report_path(), leftover);
  }
  std::map<std::string, std::string> environment(const std::string& fault) const {
    return under_fault_injector(board.environment(), board.root / "fault-counts", fault);
  }
};

unsigned long opens_of_a_clean_run() {
  LeftoverBoard leftover;
  const ProcessResult run = run_process(telward_binary(), leftover.environment(""), 30);
  if (run.status != 0) return 0;
  return read_counts(leftover.board.root / "fault-counts")["open"];
}

TEST(ExistenceTest, AFailureOtherThanAbsenceStopsTheRunAndKeepsTheReports) {
  const unsigned long opens = opens_of_a_clean_run();
  ASSERT_GT(opens, 5u);
  const struct {
    const char* errno_name;
    const char* text;
  } errors[] = {{"EMFILE", "Too many files"}, {"EIO", "Disk-media error"}, {"EACCES", "Permission denied"}};
  for (const auto& error : errors) {
    bool log_test_met = false, report_test_met = false;
    for (unsigned long k = 1; k <= opens; ++k) {
      const std::string fault = "open:" + std::to_string(k) + ":" + error.errno_name;
      LeftoverBoard leftover;
      const BoardFixture& board = leftover.board;
      const ProcessResult run = run_process(telward_binary(), leftover.environment(fault), 30);
      // Whatever open fails, the reports are posted or still there.
      const MessageBase base = read_message_base(board.message_dir);
      EXPECT_EQ(base.problem, "") << fault;
      const bool posted = base.headers.size() == 4;
      EXPECT_TRUE(posted || read_file(board.report_path()) == leftover.leftover) << fault << ": reports lost";
      // A failed open in the clean run's look at a banned caller's posting
      // is a warning, and the run ends as it would.
      std::size_t warnings = 0;
      const std::string err = without_posting_warnings(run.err, warnings);
      if (err.empty()) {
        EXPECT_EQ(run.status, 0) << fault << ": " << run.err;
        continue;
      }
      const StopLine stop = parse_stop_line(err);
      EXPECT_EQ(stop.text, error.text) << fault;
      EXPECT_EQ(run.status, 2) << fault;
      // The log's existence test, before the screening (step 11), and the
      // report file's, at the posting (step 13): both are opens for reading.
      if (stop.location == "000B:0001") log_test_met = true;
      if (stop.location == "000D:0001") {
        report_test_met = true;
        EXPECT_FALSE(posted) << fault;
        EXPECT_EQ(read_file(board.report_path()), leftover.leftover) << fault;
      }
    }
    EXPECT_TRUE(log_test_met) << error.errno_name << ": no stop at the log's existence test";
    EXPECT_TRUE(report_test_met) << error.errno_name << ": no stop at the report file's existence test";
  }
}

}  // namespace
}  // namespace telward
