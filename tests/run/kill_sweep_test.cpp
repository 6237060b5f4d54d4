// The kill sweep: a banned caller's run that writes two reports and posts
// them is killed (SIGKILL, nothing of it runs after) just before, and just
// after, each of its file calls in turn; then another caller's clean run
// follows. Whatever the moment, the message base stays consistent, every
// report the killed run had written whole reaches the base exactly once,
// and the log and the report file hold whole entries and reports only, the
// log with its header.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr std::size_t report_size = 18;
constexpr std::size_t entry_size = 14;
constexpr std::size_t header_size = 2;
constexpr std::size_t headers_before = 3;  // the board's messages 1 to 3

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

CleanRun measure_clean_run() {
  CleanRun clean;
  KillBoard kill_board;
  const BoardFixture& board = kill_board.board;
  const ProcessResult run = run_process(telward_binary(), kill_board.environment(""), 30);
  if (run.status != 1 || !run.err.empty()) clean.problem = "clean run: " + std::to_string(run.status) + run.err;
  std::istringstream counts(read_file(board.root / "fault-counts"));
  std::string name;
  unsigned long count;
  while (counts >> name >> count)
    if (name == "file_calls") clean.file_calls = count;
  const MessageBase base = read_message_base(board.message_dir);
  if (base.headers.size() != headers_before + 1) clean.problem += "clean run posted no message; ";
  else clean.reports = base.bodies.at(4);
  clean.log = crlf_text_lines(read_file(board.log_path()), clean.problem, "the log");
  if (clean.reports.size() != 2 * report_size || clean.log.size() != header_size + 2 * entry_size)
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
  const std::size_t reports_in_file = whole_pieces(reports_left, clean.reports, report_size, text_problem,
                                                   "the report file");
  const std::vector<std::string> log_lines = crlf_text_lines(read_file(board.log_path()), text_problem, "the log");
  if (!log_lines.empty()) {
    if (log_lines.size() < header_size || !masked_prefix(log_lines, clean.log)) {
      text_problem += "the log is not its header and whole entries; ";
    } else {
      whole_pieces(std::vector<std::string>(log_lines.begin() + header_size, log_lines.end()),
                   std::vector<std::string>(clean.log.begin() + header_size, clean.log.end()), entry_size,
                   text_problem, "the log");
    }
  }
  if (!text_problem.empty()) problem("after the kill: " + text_problem);
  const MessageBase killed_base = read_message_base(board.message_dir);
  std::size_t reports_posted = 0;
  for (const MessageHeader& header : killed_base.headers)
    if (header.number > static_cast<int>(headers_before) && killed_base.bodies.count(header.number))
      reports_posted += killed_base.bodies.at(header.number).size() / report_size;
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
  std::vector<std::string> posted;
  for (const MessageHeader& header : base.headers) {
    if (header.number <= static_cast<int>(headers_before)) continue;
    if (header.sender != "JOHN SMITH" && header.sender != "MARY JONES")
      problem("message " + std::to_string(header.number) + " from " + header.sender);
    const auto body = base.bodies.find(header.number);
    if (body == base.bodies.end() || body->second.empty()) {
      problem("message " + std::to_string(header.number) + " has no text");
      continue;
    }
    posted.insert(posted.end(), body->second.begin(), body->second.end());
  }
  const std::vector<std::string> expected(clean.reports.begin(),
                                          clean.reports.begin() + static_cast<long>(c.reports_whole * report_size));
  if (!masked_equal(posted, expected))
    problem("posted " + std::to_string(posted.size()) + " report lines for " + std::to_string(c.reports_whole) +
            " whole reports");

  // The log: its header once, then whole entries (the clean run adds none).
  std::string log_problem;
  const std::vector<std::string> log_after = crlf_text_lines(read_file(board.log_path()), log_problem, "the log");
  if (log_after.size() < header_size || !masked_prefix(log_after, clean.log)) log_problem += "no header; ";
  else
    whole_pieces(std::vector<std::string>(log_after.begin() + header_size, log_after.end()),
                 std::vector<std::string>(clean.log.begin() + header_size, clean.log.end()), entry_size,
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

}  // namespace
}  // namespace telward
