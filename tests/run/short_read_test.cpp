// Reads that come back short: every record read (pread) of a banned run
// that posts is made, in turn, to find the end of the file (the fault
// injector's EOF), as when the file shrank between its size being taken and
// the read. A short read of the message control file's last record must
// stop the posting, never make a record of zeros the base of the next
// message number; a short read of the report file or of a message text must
// not post a cut report; a short read of the user file must stop the
// lookup, never make the banned caller "not found" (status 0). The message
// base stays consistent and the next run posts what was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

struct ShortReadCase {
  unsigned long call = 0;
  std::string ending;  // "completed", or the stop's text and location
  std::vector<std::string> problems;
};

std::size_t reports_posted(const MessageBase& base) {
  std::size_t lines = 0;
  for (const MessageHeader& header : base.headers)
    if (header.number > messages_before && base.bodies.count(header.number)) lines += base.bodies.at(header.number).size();
  return lines / report_lines;
}

void run_short_read(ShortReadCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  BoardFixture board;
  board.write_list({"025551234", "0299990000", "025551234  "});
  const auto env = under_fault_injector(board.environment(), board.root / "fault-counts",
                                        "pread:" + std::to_string(c.call) + ":EOF");
  const ProcessResult run = run_process(telward_binary(), env, 30);
  const StopLine stop = parse_stop_line(run.err);
  if (run.err.empty() && run.status == 1) {
    c.ending = "completed";
  } else if (run.err.empty() && run.status == 0) {
    c.ending = "passed";
    problem("the banned caller passed with status 0");
  } else if (stop.found) {
    c.ending = stop.text + " at " + stop.location;
    if (std::find(listed_failure_texts.begin(), listed_failure_texts.end(), stop.text) == listed_failure_texts.end())
      problem("stopped with " + stop.text);
    if (run.status != 1 && run.status != 2) problem("stop status " + std::to_string(run.status));
  } else {
    problem("ended with " + std::to_string(run.status) + ": " + run.err);
  }
  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  for (const auto& [number, body] : base.bodies)
    if (number > messages_before && body.size() % report_lines != 0) problem("message " + std::to_string(number) + " holds a cut report");

  // A run stopped in the screening (step 000C) wrote the reports that stand
  // whole in the report file; a short read met as a report file is opened
  // (its tail, for the end mark and the last line's ending) stops before
  // its report.
  std::size_t reports_written = 2;
  if (c.ending == "passed" || c.ending.find(" at 0009:") != std::string::npos) reports_written = 0;
  if (c.ending.find(" at 000C:") != std::string::npos) {
    std::string intent_problem;
    reports_written =
        without_intent_lines(lines_of(read_file(board.report_path()), "\r\n"), intent_problem).size() / report_lines;
    if (!intent_problem.empty()) problem(intent_problem);
  }

  // The next run, without a fault, posts what was left and its own.
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  if (next.status != 1 || !next.err.empty()) problem("next run ended with " + std::to_string(next.status) + next.err);
  if (path_exists(board.report_path())) problem("next run left the report file");
  const MessageBase after = read_message_base(board.message_dir);
  if (!after.problem.empty()) problem("next run: message base: " + after.problem);
  // A run that passed the caller, or stopped at the caller's details (step
  // 0009), before the screening, wrote no report: the next run posts its own.
  const std::size_t expected = 2 + reports_written;
  if (reports_posted(after) != expected)
    problem(std::to_string(reports_posted(after)) + " reports posted for " + std::to_string(expected));
}

TEST(ShortReads, EveryRecordReadComingBackShortStopsOrCompletesWithTheBaseWhole) {
  BoardFixture board;
  board.write_list({"025551234", "0299990000", "025551234  "});
  const std::string counts = board.root / "fault-counts";
  ASSERT_EQ(run_process(telward_binary(), under_fault_injector(board.environment(), counts), 30).status, 1);
  const unsigned long calls = read_counts(counts)["pread"];
  ASSERT_GT(calls, 2u);

  std::vector<ShortReadCase> cases;
  for (unsigned long k = 1; k <= calls; ++k) cases.push_back({k});
  parallel_for(cases.size(), [&](std::size_t i) { run_short_read(cases[i]); });
  std::map<std::string, int> endings;
  for (const ShortReadCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << "pread " << c.call << ": " << ::testing::PrintToString(c.problems);
    ++endings[c.ending];
  }
  for (const auto& [ending, count] : endings) std::printf("%-48s %d\n", ending.c_str(), count);
  // The last header, read short, stops the posting at its record read.
  EXPECT_GT(endings["Input past end of file at 000D:0008"], 0);
  // The user file's block, read short, stops the lookup at its record read.
  EXPECT_GT(endings["Input past end of file at 0009:0008"], 0);
}

}  // namespace
}  // namespace telward
