// The kill sweep: a banned caller's run that writes two reports and posts
// them is killed (SIGKILL, nothing of it runs after) just before, and just
// after, each of its file calls in turn; then another caller's clean run
// follows. Whatever the moment, the message base stays consistent, every
// report the killed run had written whole reaches the base exactly once,
// and the log and the report file hold whole entries and reports only, the
// log with its header.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

const std::string clean_caller_line = "1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY";

struct KillBoard {
  BoardFixture board;
  KillBoard() { board.write_list({"025551234", "0299990000", "025551234  "}); }
  std::map<std::string, std::string> environment(const std::string& kill) const {
    return under_fault_injector(board.environment(), board.root / "fault-counts", "", kill);
  }
};

std::vector<std::string> crlf_text_lines(const std::string& text, std::string& problem, const char* what) {
  bool whole = true;
  std::vector<std::string> lines = lines_of(text, "\r\n", whole);
  if (!whole) problem += std::string(what) + " ends in a cut line; ";
  return lines;
}

// `lines` are whole pieces of `size` lines each, the first pieces of
// `expected` in order; gives how many.
std::size_t whole_pieces(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                         std::size_t size, std::string& problem, const char* what) {
  if (lines.size() % size != 0 || !masked_prefix(lines, expected)) {
    problem += std::string(what) + " holds " + std::to_string(lines.size()) + " lines that are not whole pieces; ";
    return 0;
  }
  return lines.size() / size;
}

// What a run without a kill writes: two reports, and the log's header and
// two entries.
struct CleanRun {
  unsigned long file_calls = 0;
  std::vector<std::string> reports;
  std::vector<std::string> log;
  std::string problem;
};

// The text lines of the messages posted after the board's first ones, in
// order; a problem in `problems` for a message from anyone but the banned
// and the clean caller, or without text.
std::vector<std::string> posted_lines_of(const MessageBase& base, std::vector<std::string>& problems) {
  std::vector<std::string> posted;
  for (const MessageHeader& header : base.headers) {
    if (header.number <= messages_before) continue;
    if (header.sender != "JOHN SMITH" && header.sender != "MARY JONES")
      problems.push_back("message " + std::to_string(header.number) + " from " + header.sender);
    const auto body = base.bodies.find(header.number);
    if (body == base.bodies.end() || body->second.empty())
      problems.push_back("message " + std::to_string(header.number) + " has no text");
    else
      posted.insert(posted.end(), body->second.begin(), body->second.end());
  }
  return posted;
}

CleanRun measure_clean_run() {
  CleanRun clean;
  KillBoard kill_board;
  const BoardFixture& board = kill_board.board;
  const ProcessResult run = run_process(telward_binary(), kill_board.environment(""), 30);
  if (run.status != 1 || !run.err.empty()) clean.problem = "clean run: " + std::to_string(run.status) + run.err;
  clean.file_calls = read_counts(board.root / "fault-counts")["file_calls"];
  const MessageBase base = read_message_base(board.message_dir);
  if (base.headers.size() != messages_before + 1u) clean.problem += "clean run posted no message; ";
  else clean.reports = base.bodies.at(4);
  clean.log = crlf_text_lines(read_file(board.log_path()), clean.problem, "the log");
  if (clean.reports.size() != 2 * report_lines || clean.log.size() != log_header_lines + 2 * log_entry_lines)
    clean.problem += "clean run wrote " + std::to_string(clean.reports.size()) + " report lines; ";
  return clean;
}

struct KillCase {
  std::string kill;  // "before:k" or "after:k"
  std::size_t reports_whole = 0;
  std::vector<std::string> problems;
};

// The killed run, the clean run after it, and every check.
void sweep_one(const CleanRun& clean, KillCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  KillBoard kill_board;
  const BoardFixture& board = kill_board.board;
  const ProcessResult killed = run_process(telward_binary(), kill_board.environment(c.kill), 30);
  if (killed.status != 128 + SIGKILL) problem("the run was not killed: " + std::to_string(killed.status) + killed.err);

  // Right after the kill: whole reports, whole log entries after a header.
  std::string text_problem;
  const std::vector<std::string> reports_left = without_intent_lines(
      crlf_text_lines(read_file(board.report_path()), text_problem, "the report file"), text_problem);
  const std::size_t reports_in_file = whole_pieces(reports_left, clean.reports, report_lines, text_problem,
                                                   "the report file");
  const std::vector<std::string> log_lines = crlf_text_lines(read_file(board.log_path()), text_problem, "the log");
  if (!log_lines.empty()) {
    if (log_lines.size() < log_header_lines || !masked_prefix(log_lines, clean.log)) {
      text_problem += "the log is not its header and whole entries; ";
    } else {
      whole_pieces(std::vector<std::string>(log_lines.begin() + log_header_lines, log_lines.end()),
                   std::vector<std::string>(clean.log.begin() + log_header_lines, clean.log.end()), log_entry_lines,
                   text_problem, "the log");
    }
  }
  if (!text_problem.empty()) problem("after the kill: " + text_problem);
  const MessageBase killed_base = read_message_base(board.message_dir);
  std::size_t reports_posted = 0;
  for (const MessageHeader& header : killed_base.headers)
    if (header.number > messages_before && killed_base.bodies.count(header.number))
      reports_posted += killed_base.bodies.at(header.number).size() / report_lines;
  c.reports_whole = std::max(reports_in_file, reports_posted);

  // Another caller's clean run.
  board.write_caller_line(clean_caller_line);
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  if (next.status != 0 || !next.err.empty()) {
    problem("the clean run ended with " + std::to_string(next.status) + ": " + next.err);
    return;
  }
  if (path_exists(board.report_path())) problem("the clean run left the report file");

  // The message base: whole, numbered without a gap, every header with its
  // text and no text without one.
  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  for (std::size_t i = 0; i < base.headers.size(); ++i)
    if (base.headers[i].number != static_cast<int>(i + 1))
      problem("message " + std::to_string(base.headers[i].number) + " in place " + std::to_string(i + 1));
  // Each whole report of the killed run exactly once, in order, under its
  // caller's name or, for reports it left, the clean caller's.
  const std::vector<std::string> posted = posted_lines_of(base, c.problems);
  const std::vector<std::string> expected(clean.reports.begin(),
                                          clean.reports.begin() + static_cast<long>(c.reports_whole * report_lines));
  if (!masked_equal(posted, expected))
    problem("posted " + std::to_string(posted.size()) + " report lines for " + std::to_string(c.reports_whole) +
            " whole reports");

  // The log: its header once, then whole entries (the clean run adds none).
  std::string log_problem;
  const std::vector<std::string> log_after = crlf_text_lines(read_file(board.log_path()), log_problem, "the log");
  if (log_after.size() < log_header_lines || !masked_prefix(log_after, clean.log)) log_problem += "no header; ";
  else
    whole_pieces(std::vector<std::string>(log_after.begin() + log_header_lines, log_after.end()),
                 std::vector<std::string>(clean.log.begin() + log_header_lines, clean.log.end()), log_entry_lines,
                 log_problem, "the log");
  if (!log_problem.empty()) problem("after the clean run: " + log_problem);
}

TEST(KillSweep, AKillAtAnyFileCallLosesNoReportAndPostsNoneTwice) {
  const CleanRun clean = measure_clean_run();
  ASSERT_EQ(clean.problem, "");
  ASSERT_GT(clean.file_calls, 20u);

  std::vector<KillCase> cases;
  for (unsigned long k = 1; k <= clean.file_calls; ++k)
    for (const char* side : {"before:", "after:"}) cases.push_back({side + std::to_string(k)});
  parallel_for(cases.size(), [&](std::size_t i) { sweep_one(clean, cases[i]); }, 15);

  std::map<std::size_t, int> by_reports;
  for (const KillCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << c.kill << ": " << ::testing::PrintToString(c.problems);
    ++by_reports[c.reports_whole];
  }
  for (const auto& [reports, count] : by_reports)
    std::printf("killed with %zu whole reports written: %d runs\n", reports, count);
  // The moments reach before the first report, between them, and after both.
  EXPECT_GT(by_reports[0], 0);
  EXPECT_GT(by_reports[1], 0);
  EXPECT_GT(by_reports[2], 0);
}

// ---- The same caller twice within a minute ---------------------------------
//
// Two banned runs of the same caller one after the other (their reports are
// the same but for the clock's digits), either of them or both killed at a
// file call, then another caller's clean run. The reports the two runs
// wrote whole reach the base exactly once each, in the order written: none
// is lost because an earlier message holds the same text, none is posted
// twice because a run was killed between its posting and the deletion of the
// report file.

// Which of the clean run's two reports each 18-line piece is (1 or 2), or 0
// for a piece that is neither.
std::vector<int> report_pieces(const std::vector<std::string>& lines, const CleanRun& clean, std::string& problem,
                               const char* what) {
  std::vector<int> pieces;
  if (lines.size() % report_lines != 0) problem += std::string(what) + " holds a cut report; ";
  const std::vector<std::string> first(clean.reports.begin(), clean.reports.begin() + report_lines);
  const std::vector<std::string> second(clean.reports.begin() + report_lines, clean.reports.end());
  for (std::size_t at = 0; at + report_lines <= lines.size(); at += report_lines) {
    const std::vector<std::string> piece(lines.begin() + static_cast<long>(at),
                                         lines.begin() + static_cast<long>(at + report_lines));
    pieces.push_back(masked_equal(piece, first) ? 1 : masked_equal(piece, second) ? 2 : 0);
    if (pieces.back() == 0) problem += std::string(what) + " holds lines of no report; ";
  }
  return pieces;
}

std::vector<int> pieces_in_report_file(const BoardFixture& board, const CleanRun& clean, std::string& problem) {
  std::vector<std::string> lines = crlf_text_lines(read_file(board.report_path()), problem, "the report file");
  return report_pieces(without_intent_lines(lines, problem), clean, problem, "the report file");
}

struct TwiceCase {
  std::string first_kill;   // "" for a run that is not killed
  std::string second_kill;
  std::vector<int> written;  // the pieces the two runs wrote whole, in order
  std::vector<std::string> problems;
};

void run_twice(const CleanRun& clean, TwiceCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  KillBoard kill_board;
  const BoardFixture& board = kill_board.board;
  for (const std::string* kill : {&c.first_kill, &c.second_kill}) {
    std::string text_problem;
    const std::vector<int> before = pieces_in_report_file(board, clean, text_problem);
    const std::size_t log_before = lines_of(read_file(board.log_path()), "\r\n").size();
    const ProcessResult run = run_process(telward_binary(), kill_board.environment(*kill), 30);
    // A second run makes fewer file calls than the first (the log is there
    // already): a kill past its last one leaves it complete.
    if (run.status != 1 && (kill->empty() || run.status != 128 + SIGKILL))
      problem("a banned run ended with " + std::to_string(run.status) + run.err);
    // What the run wrote whole: what it added to the report file, or, when
    // it left none, one report for each log entry it wrote: none, or both
    // when it got as far as deleting the file (each entry follows its
    // report, and the file goes only after both).
    if (path_exists(board.report_path())) {
      const std::vector<int> after = pieces_in_report_file(board, clean, text_problem);
      if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin()))
        problem("the report file lost reports");
      else
        c.written.insert(c.written.end(), after.begin() + static_cast<long>(before.size()), after.end());
    } else {
      const std::size_t entries = (lines_of(read_file(board.log_path()), "\r\n").size() - log_before) / log_entry_lines;
      for (std::size_t i = 1; i <= entries; ++i) c.written.push_back(static_cast<int>(i));
    }
    if (!text_problem.empty()) problem(text_problem);
  }
  board.write_caller_line(clean_caller_line);
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  if (next.status != 0 || !next.err.empty()) problem("the clean run ended with " + std::to_string(next.status) + next.err);
  if (path_exists(board.report_path())) problem("the clean run left the report file");

  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  const std::vector<std::string> posted_lines = posted_lines_of(base, c.problems);
  std::string text_problem;
  const std::vector<int> posted = report_pieces(posted_lines, clean, text_problem, "the messages");
  if (!text_problem.empty()) problem(text_problem);
  if (posted != c.written)
    problem("posted " + ::testing::PrintToString(posted) + " for the reports written " +
            ::testing::PrintToString(c.written));
  // Every incident has its log entry; a kill between a report and its
  // entry leaves at most one report of a run without one.
  std::string log_problem;
  const std::vector<std::string> log = crlf_text_lines(read_file(board.log_path()), log_problem, "the log");
  const std::size_t entries = log.size() < log_header_lines ? 0 : (log.size() - log_header_lines) / log_entry_lines;
  const std::size_t killed = !c.first_kill.empty() + !c.second_kill.empty();
  if (entries > posted.size() || posted.size() > entries + killed)
    problem(std::to_string(entries) + " log entries for " + std::to_string(posted.size()) + " reports posted");
}

TEST(KillSweep, TheSameCallerTwiceInAMinuteHasEachReportPostedOnce) {
  const CleanRun clean = measure_clean_run();
  ASSERT_EQ(clean.problem, "");
  std::vector<TwiceCase> cases;
  for (unsigned long k = 1; k <= clean.file_calls; ++k) {
    for (const char* side : {"before:", "after:"}) {
      const std::string kill = side + std::to_string(k);
      cases.push_back({kill, ""});    // killed, then the same caller again
      cases.push_back({"", kill});    // posted, then the same caller killed
      cases.push_back({kill, kill});  // both killed
    }
  }
  parallel_for(cases.size(), [&](std::size_t i) { run_twice(clean, cases[i]); }, 15);
  std::map<std::size_t, int> by_written;
  for (const TwiceCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << c.first_kill << " / " << c.second_kill << ": "
                                    << ::testing::PrintToString(c.problems);
    ++by_written[c.written.size()];
  }
  for (const auto& [written, count] : by_written)
    std::printf("two runs that wrote %zu whole reports: %d cases\n", written, count);
  // The kills reach every count of reports from none of the first run's to
  // all four.
  for (std::size_t written = 0; written <= 4; ++written) EXPECT_GT(by_written[written], 0) << written;
}

}  // namespace
}  // namespace telward
