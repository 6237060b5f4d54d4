// The fault sweep: the built program runs on a board with a banned caller,
// two matching list lines and a posting, once for every file call a clean
// run makes, with that one call failing (ENOSPC, EIO, ENOENT). Each run must
// either stop with the failure's text and the status of the stop (2 before a
// line matched, 1 after), or complete with a status and files that a run
// with that fault may legitimately give; never status 0 for a matched
// caller, never a crash. What it leaves must be whole lines and whole
// records, with nothing that was there before lost, and a following run
// without a fault must post the leftover reports into a consistent message
// base.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"

namespace telward {
namespace {

using namespace telward::support;

// Every kind of call the fault injector can fail.
const char* const call_kinds[] = {"open",  "read",  "pread",     "write", "pwrite", "close",
                                  "lseek", "fcntl", "ftruncate", "fstat", "unlink"};

using Counts = std::map<std::string, unsigned long>;

// The lines of every message after number `after`, in number order.
std::vector<std::string> bodies_after(const MessageBase& base, int after) {
  std::vector<std::string> lines;
  for (const auto& [number, body] : base.bodies)
    if (number > after) lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "[" + line + "]";
  return text;
}

// The two boards of the sweep. `fresh`: no incident log yet, no report left
// over. `marked`: a log and a message text file that an editor ended with an
// end-of-file mark, and a report file left by an earlier run that stopped.
enum class Variant { fresh, marked };

const std::vector<std::string> leftover_report = {"an earlier report", "", "its last line"};

struct SweepBoard {
  BoardFixture board;
  std::string log_before, report_before, control_before, text_before;

  explicit SweepBoard(Variant variant) {
    board.write_list({"025551234", "0299990000", "025551234  "});
    if (variant == Variant::marked) {
      write_file(board.log_path(), dos_lines({" an old log", " its last entry"}) + "\x1A");
      write_file(board.text_path("00001.MES"),
                 dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}) + "\x1A");
      write_file(board.report_path(), dos_lines(leftover_report));
    }
    log_before = read_file(board.log_path());
    report_before = read_file(board.report_path());
    control_before = read_file(board.control_path());
    text_before = read_file(board.text_path("00001.MES"));
  }

  std::map<std::string, std::string> environment(const std::string& fault) const {
    return under_fault_injector(board.environment(), counts_path(), fault);
  }
  std::string counts_path() const { return board.root / "fault-counts"; }
};

// What a clean run of a board variant does, for comparing the faulted runs
// with: how many calls of each kind it makes, how many it makes before the
// first line matches, and the lines it writes.
struct CleanRun {
  Counts calls;
  Counts before_match;
  std::vector<std::string> log_added;    // header (fresh board) and two entries
  std::vector<std::string> log_entries;  // the two entries alone
  std::vector<std::string> report;       // the 36 lines of this run's two reports
  std::string problem;
};

CleanRun measure_clean_run(Variant variant) {
  CleanRun clean;
  {
    SweepBoard sweep(variant);
    const ProcessResult run = run_process(telward_binary(), sweep.environment(""), 30);
    if (run.status != 1 || !run.err.empty()) {
      clean.problem = "clean run ended with " + std::to_string(run.status) + ": " + run.err;
      return clean;
    }
    clean.calls = read_counts(sweep.counts_path());
    const Appended log = appended_lines(sweep.log_before, read_file(sweep.board.log_path()));
    clean.log_added = log.lines;
    if (log.lines.size() < 28) {
      clean.problem = "clean run added " + std::to_string(log.lines.size()) + " log lines";
      return clean;
    }
    clean.log_entries.assign(log.lines.end() - 28, log.lines.end());
    const MessageBase base = read_message_base(sweep.board.message_dir);
    std::vector<std::string> body = bodies_after(base, 3);
    const std::size_t leftover = variant == Variant::marked ? leftover_report.size() : 0;
    if (!base.problem.empty() || body.size() != leftover + 36) {
      clean.problem = "clean run posted " + std::to_string(body.size()) + " lines; " + base.problem;
      return clean;
    }
    clean.report.assign(body.begin() + static_cast<long>(leftover), body.end());
  }
  {
    // The first file call after the first match is the opening of the report
    // file: where that file is a directory the run stops right there, and the
    // counts of that run are the calls made before, less the failed open and
    // less the close of the list, which the stop makes on its way out.
    SweepBoard sweep(variant);
    std::remove(sweep.board.report_path().c_str());
    make_directory(sweep.board.report_path());
    const ProcessResult run = run_process(telward_binary(), sweep.environment(""), 30);
    const StopLine stop = parse_stop_line(run.err);
    if (run.status != 1 || stop.text != "Path/File access error" || stop.location != "000C:0003") {
      clean.problem = "run with a directory for the report file: " + std::to_string(run.status) + run.err;
      return clean;
    }
    clean.before_match = read_counts(sweep.counts_path());
    clean.before_match["open"] -= 1;
    clean.before_match["close"] -= 1;
  }
  return clean;
}

// How a faulted run ended.
enum class Outcome {
  stopped,            // the stop of that failure
  completed,          // a normal end: matched, reported, posted
  report_kept,        // completed and posted, but the report file was not deleted
  posting_skipped,    // completed, but the report file looked absent at posting
  caller_not_found,   // completed with status 0: the user file looked absent
  fault_not_reached,  // k beyond the calls of a clean run
};

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::stopped: return "stopped";
    case Outcome::completed: return "completed";
    case Outcome::report_kept: return "completed, report file kept";
    case Outcome::posting_skipped: return "completed, posting skipped";
    case Outcome::caller_not_found: return "completed, caller not found";
    case Outcome::fault_not_reached: return "fault not reached";
  }
  return "?";
}

struct FaultCase {
  std::string kind;
  unsigned long call = 0;
  std::string fault;  // "kind:k:ERRNO"
  Outcome outcome = Outcome::stopped;
  std::string stop_location;
  std::vector<std::string> problems;
};

struct SweepSetting {
  Variant variant;
  const char* errno_name;
  const char* stop_text;  // the failure text that errno maps to
};

// Runs one faulted run and the clean run after it, and records every broken
// promise in c.problems.
void sweep_one(const SweepSetting& setting, const CleanRun& clean, FaultCase& c) {
  const auto problem = [&](const std::string& text) { c.problems.push_back(text); };
  SweepBoard sweep(setting.variant);
  const BoardFixture& board = sweep.board;
  const std::string root = board.root.path;
  const auto tree_before = snapshot_tree(root);
  const ProcessResult run = run_process(telward_binary(), sweep.environment(c.fault), 30);

  // The fault fired, once, exactly when a clean run makes that call.
  const Counts counts = read_counts(sweep.counts_path());
  const bool reached = c.call <= clean.calls.at(c.kind);
  if (counts.count("injected") == 0) problem("no count file");
  else if (counts.at("injected") != (reached ? 1u : 0u))
    problem("the fault fired " + std::to_string(counts.at("injected")) + " times");

  // Nothing outside the run's own files changed.
  for (const std::string& path : changed_paths(tree_before, snapshot_tree(root))) {
    const bool allowed = path == "fault-counts" || path == "logs/TELWARD.LOG" || path == "program/TELWARD.DUP" ||
                         path == "msgs/MESSAGE.CTL" || path.starts_with("msgs/GTMSGS/");
    if (!allowed) problem("changed " + path);
  }

  // The files the run appends to: only whole lines added, nothing lost.
  const bool leftover = !sweep.report_before.empty();
  const std::string log_after = read_file(board.log_path());
  const Appended log = appended_lines(sweep.log_before, log_after);
  if (!log.problem.empty()) problem("incident log: " + log.problem);
  const bool report_exists = path_exists(board.report_path());
  const std::string report_after = read_file(board.report_path());
  Appended report = appended_lines(sweep.report_before, report_after);
  report.lines = without_intent_lines(report.lines, report.problem);
  if (report_exists && !report.problem.empty()) problem("report file: " + report.problem);
  const Appended text = appended_lines(sweep.text_before, read_file(board.text_path("00001.MES")));
  if (!text.problem.empty()) problem("message text file: " + text.problem);
  const std::string control_after = read_file(board.control_path());
  if (control_after.compare(0, sweep.control_before.size(), sweep.control_before) != 0)
    problem("the message headers that were there were changed");
  const MessageBase base = read_message_base(board.message_dir);
  if (!base.problem.empty()) problem("message base: " + base.problem);
  // A posting makes a message for the lines left behind no owner line, when
  // there are any, and one for this run's reports.
  const std::size_t most_messages = leftover ? 2 : 1;
  if (base.headers.size() > 3 + most_messages) problem("more messages posted than owners");
  const bool posted = base.headers.size() > 3;
  const std::vector<std::string> posted_lines = bodies_after(base, 3);

  // What a complete posting holds: the leftover lines, then this run's two
  // reports.
  std::vector<std::string> full_report = leftover ? leftover_report : std::vector<std::string>{};
  full_report.insert(full_report.end(), clean.report.begin(), clean.report.end());
  // A posting stopped half way made the leftover's message alone.
  const bool posted_whole =
      masked_equal(posted_lines, full_report) || (leftover && masked_equal(posted_lines, leftover_report));

  if (!reached) {
    c.outcome = Outcome::fault_not_reached;
    if (run.status != 1 || !run.err.empty()) problem("ended with " + std::to_string(run.status) + run.err);
  } else if (!run.err.empty()) {
    c.outcome = Outcome::stopped;
    const StopLine stop = parse_stop_line(run.err);
    c.stop_location = stop.location;
    if (!stop.found) problem("standard error is not a stop line: " + run.err);
    else if (stop.text != setting.stop_text) problem("stopped with \"" + stop.text + "\"");
    const unsigned long before_match = clean.before_match.count(c.kind) ? clean.before_match.at(c.kind) : 0;
    const int status = c.call > before_match ? 1 : 2;
    if (run.status != status)
      problem("stop status " + std::to_string(run.status) + ", not " + std::to_string(status));
    // Only lines a clean run writes, and only those before the failure.
    if (!masked_prefix(log.lines, clean.log_added)) problem("incident log added " + lines_text(log.lines));
    if (report_exists) {
      std::vector<std::string> expected = full_report;
      if (leftover) expected.erase(expected.begin(), expected.begin() + static_cast<long>(leftover_report.size()));
      if (!masked_prefix(report.lines, expected)) problem("report file added " + lines_text(report.lines));
    }
    if (posted && !posted_whole) problem("the posted messages are not the reports");
    // Reports are never lost: a stop leaves them in the report file unless
    // they were posted.
    const std::size_t header = setting.variant == Variant::fresh ? 2 : 0;
    const bool entries_written = log.lines.size() > header;
    if (!report_exists && !posted && (leftover || entries_written)) problem("reports lost");
  } else if (run.status == 1) {
    // A completed run of a matched caller: both entries in the log, and the
    // reports posted, or not even looked at when the existence test of the
    // report file failed.
    if (!masked_equal(log.lines, clean.log_added)) problem("incident log added " + lines_text(log.lines));
    if (posted) {
      if (!masked_equal(posted_lines, full_report)) problem("the posted messages are not the reports");
      c.outcome = report_exists ? Outcome::report_kept : Outcome::completed;
      // The lines the run added to the file kept: its own reports.
      if (report_exists && !masked_equal(report.lines, clean.report))
        problem("the report file kept is not what was posted: " + lines_text(report.lines));
    } else {
      // The posting found no file (ENOENT read as "not there"): the end
      // keeps the reports it did not post, for the next run.
      c.outcome = Outcome::posting_skipped;
      if (!report_exists) problem("completed with the reports neither posted nor kept");
      else if (!masked_equal(report.lines, clean.report)) problem("the report file kept is not the run's reports");
    }
  } else if (run.status == 0 && std::strcmp(setting.errno_name, "ENOENT") == 0) {
    // The user file looked absent: the caller is nobody, matches nothing,
    // and only a report left over is posted.
    c.outcome = Outcome::caller_not_found;
    const std::size_t header = setting.variant == Variant::fresh ? 2 : 0;
    if (!masked_equal(log.lines, std::vector<std::string>(clean.log_added.begin(),
                                                          clean.log_added.begin() + static_cast<long>(header))))
      problem("incident log added " + lines_text(log.lines));
    if (report_exists) problem("report file left");
    if (posted != leftover) problem(posted ? "posted with no report" : "the leftover report was not posted");
    if (posted && !masked_equal(posted_lines, leftover_report)) problem("posted more than the leftover");
  } else {
    problem("ended with status " + std::to_string(run.status) + " and no stop text");
  }
  if (!c.problems.empty()) return;

  // The next run, without a fault, completes and posts what was left.
  std::string intent_problem;
  const std::vector<std::string> left = report_exists
                                            ? without_intent_lines(lines_of(report_after, "\r\n"), intent_problem)
                                            : std::vector<std::string>{};
  const std::size_t headers_before = base.headers.size();
  const bool log_existed = path_exists(board.log_path());
  auto env = board.environment();
  const ProcessResult next = run_process(telward_binary(), env, 30);
  if (next.status != 1 || !next.err.empty()) {
    problem("next run ended with " + std::to_string(next.status) + ": " + next.err);
    return;
  }
  if (path_exists(board.report_path())) problem("next run left the report file");
  const MessageBase next_base = read_message_base(board.message_dir);
  if (!next_base.problem.empty()) problem("next run: message base: " + next_base.problem);
  if (next_base.headers.size() < headers_before + 1 || next_base.headers.size() > headers_before + 3) {
    problem("next run posted " + std::to_string(next_base.headers.size() - headers_before) + " messages");
    return;
  }
  // Reports kept after they were posted (the posting stopped after a
  // message, or the deletion failed) are not posted again: they are the
  // first of the lines left.
  std::vector<std::string> expected = left;
  if (posted && report_exists && left.size() >= posted_lines.size() &&
      masked_equal(std::vector<std::string>(left.begin(), left.begin() + static_cast<long>(posted_lines.size())),
                   posted_lines))
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(posted_lines.size()));
  expected.insert(expected.end(), clean.report.begin(), clean.report.end());
  const std::vector<std::string> next_posted = bodies_after(next_base, static_cast<int>(headers_before));
  if (!masked_equal(next_posted, expected)) problem("next run posted " + lines_text(next_posted));
  const Appended next_log = appended_lines(log_after, read_file(board.log_path()));
  if (!next_log.problem.empty()) problem("next run: incident log: " + next_log.problem);
  // A log left empty (made, then its header failed) gets its header now.
  const bool log_has_header = log_existed && !log_after.empty();
  const std::vector<std::string>& expected_log = log_has_header ? clean.log_entries : clean.log_added;
  if (!masked_equal(next_log.lines, expected_log)) problem("next run: incident log added " + lines_text(next_log.lines));
}

void PrintTo(const SweepSetting& setting, std::ostream* out) {
  *out << (setting.variant == Variant::fresh ? "fresh board, " : "marked board, ") << setting.errno_name;
}

class FaultSweep : public ::testing::TestWithParam<SweepSetting> {};

TEST_P(FaultSweep, EveryFailingCallStopsOrCompletesAndTheNextRunRecovers) {
  const SweepSetting setting = GetParam();
  const CleanRun clean = measure_clean_run(setting.variant);
  ASSERT_EQ(clean.problem, "");

  std::vector<FaultCase> cases;
  for (const char* kind : call_kinds) {
    const unsigned long made = clean.calls.count(kind) ? clean.calls.at(kind) : 0;
    for (unsigned long call = 1; call <= made + 1; ++call) {
      FaultCase c;
      c.kind = kind;
      c.call = call;
      c.fault = std::string(kind) + ":" + std::to_string(call) + ":" + setting.errno_name;
      cases.push_back(c);
    }
  }
  parallel_for(cases.size(), [&](std::size_t i) { sweep_one(setting, clean, cases[i]); });

  std::map<Outcome, int> tally;
  std::map<Outcome, std::vector<std::string>> examples;
  for (const FaultCase& c : cases) {
    EXPECT_TRUE(c.problems.empty()) << c.fault << ": " << ::testing::PrintToString(c.problems);
    ++tally[c.outcome];
    examples[c.outcome].push_back(c.fault);
  }
  for (const auto& [outcome, count] : tally) {
    std::string some;
    for (std::size_t i = 0; i < examples[outcome].size() && i < 6; ++i) some += " " + examples[outcome][i];
    std::printf("%-32s %4d  e.g.%s\n", outcome_name(outcome), count, some.c_str());
  }
  // Every call was reached but the one past the end of each kind.
  EXPECT_EQ(tally[Outcome::fault_not_reached], static_cast<int>(std::size(call_kinds)));
  // (Each report and each log entry is one write: most calls are opens,
  // reads and closes.)
  EXPECT_GT(tally[Outcome::stopped], 80);
  // The shared open of the user file (ENOENT: no such user) is the only call
  // whose failure does not stop the run but changes its outcome: one open of
  // a clean run. A failing existence test stops the run.
  const auto at_most_one_open_and_fstat = [&](Outcome outcome) {
    std::map<std::string, int> kinds;
    for (const FaultCase& c : cases)
      if (c.outcome == outcome) ++kinds[c.kind];
    for (const auto& [kind, count] : kinds) {
      EXPECT_TRUE(kind == "open" || kind == "fstat") << outcome_name(outcome) << " after a failing " << kind;
      EXPECT_EQ(count, 1) << outcome_name(outcome) << " after " << count << " failing calls of " << kind;
    }
  };
  at_most_one_open_and_fstat(Outcome::posting_skipped);
  // A report file kept after the posting: the end's own look at the file
  // and at the base (its lock's open, the control file's and the text
  // file's) each reads ENOENT as "not there", and keeps what it cannot tell
  // posted; the next run finds it settled. Opens only.
  for (const FaultCase& c : cases)
    if (c.outcome == Outcome::report_kept) {
      EXPECT_EQ(c.kind, "open") << "report kept after a failing " << c.kind;
    }
  at_most_one_open_and_fstat(Outcome::caller_not_found);
  EXPECT_LE(tally[Outcome::caller_not_found], 1);
}

std::string setting_name(const ::testing::TestParamInfo<SweepSetting>& info) {
  return std::string(info.param.variant == Variant::fresh ? "FreshBoard" : "MarkedBoard") + "_" +
         info.param.errno_name;
}

INSTANTIATE_TEST_SUITE_P(Errors, FaultSweep,
                         ::testing::Values(SweepSetting{Variant::fresh, "ENOSPC", "Disk full"},
                                           SweepSetting{Variant::fresh, "EIO", "Disk-media error"},
                                           SweepSetting{Variant::fresh, "ENOENT", "File not found"},
                                           SweepSetting{Variant::marked, "ENOSPC", "Disk full"},
                                           SweepSetting{Variant::marked, "EIO", "Disk-media error"},
                                           SweepSetting{Variant::marked, "ENOENT", "File not found"}),
                         setting_name);

}  // namespace
}  // namespace telward
