// The allocation sweep: the built programs run with their n-th memory
// request refused (the preload library tests/support/fault_injector/
// allocation_failer.c), for every n of a run, counted first: a banned run
// that draws and posts, a clean run, and telward-check setup, list and log.
// Each run must end with a stop text and its status, or complete as a run
// without the failure does; never a crash, an abort or a hang. What the
// run leaves is whole (lines, reports, entries, a message base whose every
// header has its text), the reports are kept for the next run, and that
// run, without a failure, recovers: every log entry has its report posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

enum class Program { telward, check };

struct SweptRun {
  const char* name;
  Program program;
  std::vector<std::string> arguments;  // telward-check's command
  bool banned;                         // the board's list holds the caller's number
};

const std::vector<std::string> leftover_report = {"an earlier report", "", "its last line"};

// A board with the banned caller; with `banned`, the list holds the number,
// and a report left by an earlier run that stopped waits to be posted.
struct SweepBoard {
  BoardFixture board;
  std::string log_before, report_before;

  explicit SweepBoard(bool banned) {
    board.write_list(banned ? std::vector<std::string>{"0299990000", "025551234"}
                            : std::vector<std::string>{"0299990000"});
    if (banned) write_file(board.report_path(), dos_lines(leftover_report));
    log_before = read_file(board.log_path());
    report_before = read_file(board.report_path());
  }
  std::string counts_path() const { return board.root / "allocation-counts"; }
  std::string screen_log() const { return board.root / "screen.log"; }
};

struct Counts {
  unsigned long allocations = 0;
  unsigned long failed = 0;
  bool found = false;
};

Counts allocation_counts(const std::string& path) {
  std::map<std::string, unsigned long> read = read_counts(path);
  Counts counts;
  counts.found = read.count("allocations") > 0;
  counts.allocations = read["allocations"];
  counts.failed = read["failed"];
  return counts;
}

// One run of `swept` with allocation `fail_at` refused (0: none).
ProcessResult run_swept(const SweptRun& swept, const SweepBoard& sweep, unsigned long fail_at) {
  auto env = sweep.board.environment();
  if (swept.program == Program::telward && swept.banned) {
    // Drawing, so that the terminal writer and the host thread are swept too.
    env["TELWARD_CONSOLE"] = "ansi";
    env["TELWARD_SCREEN_LOG"] = sweep.screen_log();
  }
  env["LD_PRELOAD"] = TELWARD_ALLOCATION_FAILER;
  env["TELWARD_ALLOCATION_COUNT_FILE"] = sweep.counts_path();
  if (fail_at > 0) env["TELWARD_ALLOCATION_FAIL"] = std::to_string(fail_at);
  const std::string& program = swept.program == Program::telward ? telward_binary() : telward_check_binary();
  return run_process(program, env, 30, swept.arguments);
}

// What a run without a failure gives, and for telward the lines its log
// entries and reports take, from two runs in a row: the first writes the
// log's header too.
struct CleanRun {
  unsigned long allocations = 0;
  ProcessResult result;
  std::size_t header_lines = 0, entry_lines = 0, report_lines = 0;
  std::string problem;
};

std::size_t posted_lines(const MessageBase& base) {
  std::size_t lines = 0;
  for (const auto& [number, body] : base.bodies)
    if (number > 3) lines += body.size();  // the board's own messages are 1 to 3
  return lines;
}

CleanRun measure_clean(const SweptRun& swept) {
  CleanRun clean;
  SweepBoard sweep(swept.banned);
  clean.result = run_swept(swept, sweep, 0);
  const Counts counts = allocation_counts(sweep.counts_path());
  clean.allocations = counts.allocations;
  if (!counts.found) clean.problem = "no count file: the allocations were not seen";
  if (swept.program == Program::check || !clean.problem.empty()) return clean;
  const std::size_t first_log = appended_lines(sweep.log_before, read_file(sweep.board.log_path())).lines.size();
  const std::size_t first_posted = posted_lines(read_message_base(sweep.board.message_dir));
  const std::string log_after_first = read_file(sweep.board.log_path());
  const ProcessResult second = run_process(telward_binary(), sweep.board.environment(), 30);
  if (second.status != clean.result.status) clean.problem = "a second clean run ended otherwise";
  clean.entry_lines = appended_lines(log_after_first, read_file(sweep.board.log_path())).lines.size();
  clean.header_lines = first_log - clean.entry_lines;
  clean.report_lines = posted_lines(read_message_base(sweep.board.message_dir)) - first_posted;
  if (swept.banned && (first_posted != leftover_report.size() + clean.report_lines || clean.entry_lines == 0))
    clean.problem = "a clean banned run posted " + std::to_string(first_posted) + " lines";
  return clean;
}

enum class Outcome { stopped, completed, not_reached };

struct SweepCase {
  unsigned long fail_at = 0;
  Outcome outcome = Outcome::not_reached;
  bool fired = false;
  std::string stop_location;
  std::vector<std::string> problems;
};

// telward: the run and the one after it.
void check_telward(const SweptRun& swept, const CleanRun& clean, SweepBoard& sweep, const ProcessResult& run,
                   SweepCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  const BoardFixture& board = sweep.board;
  const std::string log_after = read_file(board.log_path());
  const Appended log = appended_lines(sweep.log_before, log_after);
  if (!log.problem.empty()) problem("incident log: " + log.problem);
  if (path_exists(board.report_path())) {
    const Appended report = appended_lines(sweep.report_before, read_file(board.report_path()));
    if (!report.problem.empty()) problem("report file: " + report.problem);
  }
  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  const bool entry_written = log.lines.size() > clean.header_lines;

  if (run.err.empty()) {
    c.outcome = Outcome::completed;
    if (run.status != clean.result.status) problem("completed with status " + std::to_string(run.status));
  } else {
    c.outcome = Outcome::stopped;
    const StopLine stop = parse_stop_line(run.err);
    c.stop_location = stop.location;
    if (!stop.found) problem("standard error is not a stop line and its second line: " + run.err);
    else if (std::find(listed_failure_texts.begin(), listed_failure_texts.end(), stop.text) ==
             listed_failure_texts.end())
      problem("stopped with \"" + stop.text + "\"");
    // Never a pass for a banned caller; 1 once the entry shows the match.
    if (run.status != 1 && run.status != 2) problem("stop status " + std::to_string(run.status));
    if (!swept.banned && run.status != 2) problem("a clean caller's stop with status " + std::to_string(run.status));
    if (entry_written && run.status != 1) problem("status " + std::to_string(run.status) + " after the entry");
  }
  if (!c.problems.empty()) return;

  // The next run recovers: the reports of every entry are posted once.
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  if (next.status != clean.result.status || !next.err.empty()) {
    problem("next run ended with " + std::to_string(next.status) + ": " + next.err);
    return;
  }
  if (path_exists(board.report_path())) problem("next run left the report file");
  const MessageBase next_base = read_message_base(board.message_dir);
  if (!next_base.problem.empty()) problem("next run: message base: " + next_base.problem);
  const Appended all_log = appended_lines(sweep.log_before, read_file(board.log_path()));
  if (!all_log.problem.empty()) problem("next run: incident log: " + all_log.problem);
  if (!swept.banned) return;
  const std::size_t entry_lines = all_log.lines.size() - clean.header_lines;
  const std::size_t report_lines = posted_lines(next_base) - leftover_report.size();
  if (entry_lines % clean.entry_lines != 0 || report_lines % clean.report_lines != 0) {
    problem("log entries (" + std::to_string(entry_lines) + " lines) or reports posted (" +
            std::to_string(report_lines) + " lines) are not whole");
    return;
  }
  // Every entry's report is posted; a run stopped between its report and
  // its entry leaves one report more.
  const std::size_t entries = entry_lines / clean.entry_lines, reports = report_lines / clean.report_lines;
  if (reports < entries || reports > entries + 1)
    problem(std::to_string(entries) + " log entries, " + std::to_string(reports) + " reports posted");
}

// telward-check: the one line and status 2, or what a clean check gives;
// never a file written.
void check_check(const CleanRun& clean, const ProcessResult& run, bool board_changed, SweepCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  if (board_changed) problem("the board changed");
  if (run.status == clean.result.status && run.err == clean.result.err) {
    c.outcome = Outcome::completed;
    return;
  }
  c.outcome = Outcome::stopped;
  // A request refused inside a folder's listing is the listing's failure,
  // which the checklist reports as the run would meet it: a FAIL of that
  // folder with "Out of memory", status 1.
  if (run.status == 1 && run.err.empty() &&
      joined_lines(run.out).find("cannot be listed: \"Out of memory\"") != std::string::npos)
    return;
  if (run.status != 2) problem("status " + std::to_string(run.status));
  const bool one_line = run.err.rfind("telward-check: ", 0) == 0 && run.err.find('\n') == run.err.size() - 1;
  if (!one_line) problem("standard error is not one line: " + run.err);
}

void sweep_one(const SweptRun& swept, const CleanRun& clean, SweepCase& c) {
  SweepBoard sweep(swept.banned);
  const auto tree_before = snapshot_tree(sweep.board.root.path);
  const ProcessResult run = run_swept(swept, sweep, c.fail_at);
  const Counts counts = allocation_counts(sweep.counts_path());
  if (!counts.found) c.problems.push_back("no count file");
  c.fired = counts.failed > 0;
  // A crash, an abort (134) or a hang (killed at the time bound).
  if (run.status < 0 || run.status >= 128) {
    c.problems.push_back("ended by signal " + std::to_string(run.status - 128) + ": " + run.err);
    return;
  }
  if (swept.program == Program::telward) {
    check_telward(swept, clean, sweep, run, c);
  } else {
    bool changed = false;
    for (const std::string& path : changed_paths(tree_before, snapshot_tree(sweep.board.root.path)))
      changed = changed || path != "allocation-counts";
    check_check(clean, run, changed, c);
  }
  if (!c.fired && c.outcome == Outcome::completed) c.outcome = Outcome::not_reached;
}

class AllocationSweep : public ::testing::TestWithParam<SweptRun> {};

TEST_P(AllocationSweep, EveryRefusedRequestStopsOrCompletesAndTheNextRunRecovers) {
#ifdef TELWARD_SANITIZED
  // The sanitizer's allocator replaces malloc itself; memory handed out by
  // the preloaded failer would reach the sanitizer's free.
  GTEST_SKIP() << "the allocation failer cannot stand in for the sanitizer's allocator";
#endif
  const SweptRun& swept = GetParam();
  const CleanRun clean = measure_clean(swept);
  ASSERT_EQ(clean.problem, "");
  ASSERT_GT(clean.allocations, 50u) << "the failer must see the program's allocations";

  std::vector<SweepCase> cases(clean.allocations + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].fail_at = i + 1;
  parallel_for(cases.size(), [&](std::size_t i) { sweep_one(swept, clean, cases[i]); });

  std::map<Outcome, int> tally;
  std::map<std::string, int> locations;
  unsigned long failed = 0;
  for (const SweepCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << swept.name << ", allocation " << c.fail_at << " refused: "
                                    << ::testing::PrintToString(c.problems);
    ++tally[c.outcome];
    failed += c.fired;
    if (!c.stop_location.empty()) ++locations[c.stop_location];
  }
  std::printf("%s: %lu allocations counted, %lu refused in turn: %d stopped, %d completed, %d not reached\n",
              swept.name, clean.allocations, failed, tally[Outcome::stopped], tally[Outcome::completed],
              tally[Outcome::not_reached]);
  for (const auto& [location, count] : locations) std::printf("  stopped at %s: %d\n", location.c_str(), count);
  // A sweep that refuses nothing tests nothing. The host thread's requests
  // come and go with the clock, so a few may fall past the end.
  EXPECT_GE(failed, clean.allocations * 9 / 10);
  EXPECT_GT(tally[Outcome::stopped], static_cast<int>(clean.allocations / 2));
}

std::string run_name(const ::testing::TestParamInfo<SweptRun>& info) { return info.param.name; }
void PrintTo(const SweptRun& swept, std::ostream* out) { *out << swept.name; }

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocationSweep,
    ::testing::Values(SweptRun{"BannedRunThatPosts", Program::telward, {}, true},
                      SweptRun{"CleanRun", Program::telward, {}, false},
                      SweptRun{"CheckSetup", Program::check, {"setup"}, true},
                      SweptRun{"CheckList", Program::check, {"list"}, true},
                      SweptRun{"CheckLog", Program::check, {"log"}, true}),
    run_name);

}  // namespace
}  // namespace telward
