// A DOS node of the same board beside the runs, as dosemu2's redirector
// makes it on the host (support/dos_node.h): its record locks on older
// messages never stop a posting; a lock that covers what a run must lock
// ends the run at TELWARD_LOCK_WAIT with "Permission denied", the reports
// kept for the next run, which posts them; the same deadline holds for
// MESSAGE.CTL, TELWARD.LOG and TELWARD.DUP.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/dos_node.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr std::uint64_t record = 128;

std::map<std::string, std::string> waiting_one_second(const BoardFixture& board) {
  auto env = board.environment();
  env["TELWARD_LOCK_WAIT"] = "1";
  return env;
}

// A DOS node reading message 1 holds its record locked (and the text of
// message 1 too, in the text file that message 4 goes to): the banned
// caller's run posts as if it were not there.
TEST(DosNeighbour, ARecordLockOnAnOldMessageNeverStopsAPosting) {
  BoardFixture board;
  DosNode reader(board.control_path());
  DosNode text_reader(board.text_path("00001.MES"));
  ASSERT_TRUE(reader.opened() && text_reader.opened());
  ASSERT_TRUE(reader.lock_record(0, record));
  ASSERT_TRUE(text_reader.lock_record(0, 12));  // "\x18SOM0\r\none\r\n"
  const ProcessResult run = run_process(telward_binary(), waiting_one_second(board), 30);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.find("Permission denied"), std::string::npos) << run.err;
  const MessageBase base = read_message_base(board.message_dir);
  EXPECT_EQ(base.problem, "");
  ASSERT_EQ(base.headers.size(), 4u);
  EXPECT_EQ(base.bodies.at(4).size(), report_lines);
  EXPECT_FALSE(path_exists(board.report_path()));
  // The node's read of its locked message goes on as before.
  EXPECT_EQ(reader.read_record(0, record).has_value(), true);
  EXPECT_EQ(reader.refused_reads(), 0);
}

// A node that holds the whole file (or, for MESSAGE.CTL, the last record
// the posting must read) is waited for up to TELWARD_LOCK_WAIT: then the
// run stops with "Permission denied" at its step, with the status of a
// match, the reports kept; the next run, the node gone, posts them.
TEST(DosNeighbour, ALockOverWhatTheRunLocksEndsTheRunAtTheDeadlineAndTheNextRunPostsTheReports) {
  const struct {
    const char* name;
    std::function<std::string(const BoardFixture&)> path;
    std::uint64_t offset, length;  // the node's lock (length 0: to the end and beyond)
    const char* location;
    std::size_t kept_reports;        // left by the stopped run, posted in a message of their own
  } cases[] = {
      {"MESSAGE.CTL, the whole file", [](const BoardFixture& b) { return b.control_path(); }, 0, 0, "000D:000A",
       1},
      {"MESSAGE.CTL, its last record", [](const BoardFixture& b) { return b.control_path(); }, 2 * record, record,
       "000D:000A", 1},
      {"the message text file, the whole file", [](const BoardFixture& b) { return b.text_path("00001.MES"); }, 0, 0,
       "000D:000A", 1},
      {"TELWARD.LOG, the whole file", [](const BoardFixture& b) { return b.log_path(); }, 0, 0, "000C:000A",
       1},
      {"TELWARD.DUP, the whole file", [](const BoardFixture& b) { return b.report_path(); }, 0, 0, "000C:000A",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    // The log has its header already, so that the run meets the lock at its
    // incident; the report file is there for the node to open (empty: no
    // report in it yet).
    write_file(board.log_path(), dos_lines({" the log's header"}));
    if (c.path(board) == board.report_path()) write_file(board.report_path(), "");
    const std::string control_before = read_file(board.control_path());
    {
      DosNode node(c.path(board));
      ASSERT_TRUE(node.opened());
      ASSERT_TRUE(node.lock_record(c.offset, c.length));
      const ProcessResult run = run_process(telward_binary(), waiting_one_second(board), 30);
      EXPECT_EQ(run.status, 1) << run.err;
      const StopLine stop = parse_stop_line(run.err);
      ASSERT_TRUE(stop.found) << run.err;
      EXPECT_EQ(stop.text, "Permission denied");
      EXPECT_EQ(stop.location, c.location);
      EXPECT_NE(stop.detail.find("while waiting for the lock on "), std::string::npos) << stop.detail;
      EXPECT_NE(stop.detail.find("TELWARD_LOCK_WAIT"), std::string::npos) << stop.detail;
      EXPECT_EQ(read_file(board.control_path()), control_before) << "nothing posted";
    }
    const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
    EXPECT_EQ(next.status, 1) << next.err;
    const MessageBase base = read_message_base(board.message_dir);
    EXPECT_EQ(base.problem, "");
    // The stopped run's report in a message of its own, then the next run's.
    ASSERT_EQ(base.headers.size(), 4u + c.kept_reports);
    for (const auto& [number, body] : base.bodies)
      if (number > 3) {
        EXPECT_EQ(body.size(), report_lines) << "message " << number;
      }
    EXPECT_FALSE(path_exists(board.report_path()));
  }
}

// TELWARD_LOCK_WAIT=0 tries a lock once; a value that is not a number of
// seconds is reported and the default taken.
TEST(DosNeighbour, TheLockWaitIsTakenFromTheEnvironment) {
  BoardFixture board;
  DosNode node(board.control_path());
  ASSERT_TRUE(node.lock_record(0, 0));
  auto env = board.environment();
  env["TELWARD_LOCK_WAIT"] = "0";
  const ProcessResult once = run_process(telward_binary(), env, 30);
  EXPECT_EQ(once.status, 1) << once.err;
  EXPECT_EQ(parse_stop_line(once.err).text, "Permission denied") << once.err;

  env["TELWARD_LOCK_WAIT"] = "-1";
  node.unlock_record(0, 0);
  const ProcessResult reported = run_process(telward_binary(), env, 30);
  EXPECT_EQ(reported.status, 1) << reported.err;
  EXPECT_TRUE(reported.err.starts_with(
      "telward: TELWARD_LOCK_WAIT=\"-1\" ignored (not a number of seconds, 0 or more); using 10\n"))
      << reported.err;
}

}  // namespace
}  // namespace telward
