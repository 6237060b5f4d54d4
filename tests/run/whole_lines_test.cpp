// Whole lines whatever a write returns: a full disk that cuts a write short
// (a small tmpfs, as root), a file size limit (ulimit -f), files whose last
// line has no ending, and a stop signal at every file call of a banned run.
// The run's text files keep only whole lines, a report never joins the line
// before it, and a report in TELWARD.DUP or in the message base always has
// its log entry.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

// A tmpfs of `bytes` mounted over `folder` for as long as it lives; empty
// `problem` when it is mounted.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) problem = std::strerror(errno);
  }
  ~SmallDisk() {
    if (problem.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  std::string problem;

 private:
  std::string folder_;
};

// Whole CR LF lines of `size` bytes in all, each 78 bytes and its ending but
// the last, which is shorter.
std::string filler_lines(std::size_t size) {
  std::string text;
  while (text.size() + 80 <= size) text += std::string(78, '.') + "\r\n";
  if (text.size() + 2 < size) text += std::string(size - text.size() - 2, '.') + "\r\n";
  return text;
}

TEST(WholeLines, AWriteCutShortByAFullDiskIsTakenBackAndStopsWithDiskFull) {
  // A tmpfs of whole pages, the file on it filled to 100 bytes short of
  // its page: the report or the entry gets 100 bytes, then no more.
  const struct {
    const char* name;
    bool log_on_disk;  // else the program directory is on the small disk
    std::size_t pages;  // one for each file on it
  } cases[] = {
      {"the log's folder", true, 1},
      {"the program folder, with the list", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    const std::string folder = c.log_on_disk ? board.log_dir : board.program_dir;
    const std::string list = read_file(board.program_dir + "/TELWARD.FON");
    const SmallDisk disk(folder, 4096 * c.pages);
    if (!disk.problem.empty()) GTEST_SKIP() << "no tmpfs could be mounted (needs root): " << disk.problem;
    std::string kept_path;
    if (c.log_on_disk) {
      kept_path = board.log_path();
      write_file(kept_path, filler_lines(4096 - 100));
    } else {
      // The list on the small disk too, and a report file left over that
      // takes the rest of its page.
      board.write_list(lines_of(list, "\r\n"));
      kept_path = board.report_path();
      write_file(kept_path, filler_lines(4096 - 100));
    }
    const std::string before = read_file(kept_path);
    const ProcessResult run = run_process(telward_binary(), board.environment(), 30);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Disk full in module TELWARD  at address 000C:0004"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(kept_path), before) << "what the short write took stayed";
  }
}

TEST(WholeLines, AFileSizeLimitStopsWithDiskFullInsteadOfKillingTheRun) {
  BoardFixture board;
  // ulimit -f counts blocks of 512 bytes: 8 of them, and a log 100 bytes
  // short of them.
  write_file(board.log_path(), filler_lines(4096 - 100));
  const std::string before = read_file(board.log_path());
  const ProcessResult run = run_process("/bin/sh", board.environment(), 30,
                                        {"-c", "ulimit -f 8 && exec \"$0\"", telward_binary()});
  EXPECT_EQ(run.status, 1) << "killed by SIGXFSZ is 153: " << run.err;
  EXPECT_NE(run.err.find("Disk full in module TELWARD  at address 000C:0004"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(board.log_path()), before);
}

TEST(WholeLines, AReportOrEntryNeverJoinsALastLineWithoutItsEnding) {
  BoardFixture board;
  write_file(board.report_path(), dos_lines({"an earlier report"}) + "its cut line");
  const std::string log_before = dos_lines({" an earlier log"});
  write_file(board.log_path(), log_before + " a cut entr");
  const ProcessResult run = run_process(telward_binary(), board.environment(), 30);
  ASSERT_EQ(run.status, 1) << run.err;
  const MessageBase base = read_message_base(board.message_dir);
  ASSERT_EQ(base.problem, "");
  // The lines left behind no owner line go in a message of their own; the
  // run's report in its own.
  ASSERT_EQ(base.headers.size(), static_cast<std::size_t>(messages_before + 2));
  const std::vector<std::string>& left = base.bodies.at(messages_before + 1);
  EXPECT_EQ(left, (std::vector<std::string>{"an earlier report", "its cut line"})) << "the report joined the cut line";
  const std::vector<std::string>& body = base.bodies.at(messages_before + 2);
  ASSERT_EQ(body.size(), report_lines);
  EXPECT_EQ(body[0], std::string(" ") + std::string(76, '\xC4')) << "the report lost its first line";
  const std::vector<std::string> log = lines_of(read_file(board.log_path()), "\r\n");
  const std::size_t before_lines = lines_of(log_before, "\r\n").size();
  ASSERT_EQ(log.size(), before_lines + 1 + log_entry_lines);
  EXPECT_EQ(log[before_lines], " a cut entr");
  EXPECT_EQ(log[before_lines + 1], "") << "the entry joined the cut line";
}

// Every report the run wrote, in TELWARD.DUP or posted, has its log entry:
// a stop signal (SIGTERM) sent by the run to itself right after each of its
// file calls in turn.
TEST(WholeLines, AStopSignalNeverLeavesAReportWithoutItsLogEntry) {
  BoardFixture clean_board;
  clean_board.write_list({"025551234", "0299990000", "025551234  "});
  const std::string counts = clean_board.root / "fault-counts";
  ASSERT_EQ(run_process(telward_binary(), under_fault_injector(clean_board.environment(), counts), 30).status, 1);
  const unsigned long calls = read_counts(counts)["file_calls"];
  ASSERT_GT(calls, 10u);

  struct Case {
    unsigned long call = 0;
    std::string problem;
    int status = 0;
  };
  std::vector<Case> cases;
  for (unsigned long k = 1; k <= calls; ++k) {
    Case c;
    c.call = k;
    cases.push_back(c);
  }
  parallel_for(cases.size(), [&](std::size_t i) {
    Case& c = cases[i];
    BoardFixture board;
    board.write_list({"025551234", "0299990000", "025551234  "});
    const std::size_t log_before = lines_of(read_file(board.log_path()), "\r\n").size();
    auto env = under_fault_injector(board.environment(), board.root / "fault-counts", "",
                                    "after:" + std::to_string(c.call));
    env["TELWARD_KILL_SIGNAL"] = "TERM";
    const ProcessResult run = run_process(telward_binary(), env, 30);
    c.status = run.status;
    std::size_t in_file = 0;
    if (path_exists(board.report_path()))
      in_file = without_intent_lines(lines_of(read_file(board.report_path()), "\r\n"), c.problem).size() / report_lines;
    std::size_t posted = 0;
    const MessageBase base = read_message_base(board.message_dir);
    for (const auto& [number, body] : base.bodies)
      if (number > messages_before) posted += body.size() / report_lines;
    // A posting takes every report of the run; until the end deletes the
    // file, the reports posted are in it too.
    const std::size_t written = std::max(in_file, posted);
    const std::size_t log_lines = lines_of(read_file(board.log_path()), "\r\n").size();
    const std::size_t entries = log_lines > log_before ? (log_lines - log_before) / log_entry_lines : 0;
    if (written != entries)
      c.problem += std::to_string(written) + " reports written, " + std::to_string(entries) + " log entries";
  });
  for (const Case& c : cases) EXPECT_EQ(c.problem, "") << "SIGTERM after file call " << c.call;
}

}  // namespace
}  // namespace telward
