// The run's lines in the system log, tried on the built program with a
// /dev/log and a journal socket of the test's own (a private mount
// namespace, so root only): what is sent for each kind of run, that
// nothing is sent unless asked, that a caller's bytes arrive escaped, that
// an absent or full log costs the run nothing, and that the shipped
// fail2ban filter takes every incident's number and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run/system_log_lines.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/system_log_receiver.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr int local3 = 19 << 3;

// One syslog datagram as the run sends it to /dev/log.
struct SyslogLine {
  int facility = -1;
  int priority = -1;
  std::string text;  // after "telward[PID]: "
};

std::vector<SyslogLine> parse_syslog(const std::vector<std::string>& datagrams) {
  static const std::regex shape(R"(^<(\d+)>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d telward\[\d+\]: ([^\n]*)$)");
  std::vector<SyslogLine> lines;
  for (const std::string& datagram : datagrams) {
    std::smatch match;
    SyslogLine line;
    if (std::regex_match(datagram, match, shape)) {
      const int code = std::stoi(match[1]);
      line = {code & ~7, code & 7, match[2]};
    } else {
      line.text = "not a syslog line: " + datagram;
    }
    lines.push_back(line);
  }
  return lines;
}

// A run in the private namespace, with /dev/log and the journal's socket
// as given (empty: absent).
struct LogRun {
  ProcessResult result;
  bool unavailable = false;
};

LogRun run_with_log(const BoardFixture& board, std::map<std::string, std::string> env, const std::string& dev_log,
                    const std::string& journal, std::vector<std::string> arguments = {"/N1"}) {
  std::vector<std::string> launcher = private_log_arguments(dev_log, journal, telward_binary());
  launcher.insert(launcher.end(), arguments.begin(), arguments.end());
  LogRun run;
  (void)board;
  run.result = run_process(private_log_launcher(), env, 60, launcher);
  run.unavailable = run.result.status == private_log_unavailable;
  return run;
}

#define SKIP_WITHOUT_NAMESPACE(run)                                                                 \
  if ((run).unavailable) GTEST_SKIP() << "no private mount namespace here (needs root and unshare): " \
                                      << (run).result.err

void ban_twice(const BoardFixture& board) { board.write_list({"025551234", "0299990000", "025551234"}); }
void ban_none(const BoardFixture& board) { board.write_list({"0299990000"}); }
void list_missing(const BoardFixture& board) { std::filesystem::remove(board.program_dir + "/TELWARD.FON"); }

TEST(SystemLog, EachRunSendsItsLinesAtTheirPriorities) {
  struct Case {
    const char* name;
    std::function<void(const BoardFixture&)> prepare;
    std::string syslog;  // TELWARD_SYSLOG; empty: unset
    int status;
    std::vector<std::pair<int, std::string>> lines;  // priority and text, in order
  };
  const std::string john = R"(caller="JOHN SMITH" phone="025551234")";
  const std::vector<Case> cases = {
      {"two matching lines", ban_twice, "local3", 1,
       {{4, "incident " + john + R"( line=1 node="/N1")"},
        {4, "incident " + john + R"( line=3 node="/N1")"},
        {6, "screening result=banned matches=2 " + john + R"( node="/N1")"}}},
      {"a clean caller", ban_none, "local3", 0, {{6, "screening result=clean matches=0 " + john + R"( node="/N1")"}}},
      {"a stop", list_missing, "local3", 2, {{3, "stop text=\"File not found\" address=\"000C:0001\" path=\"@P\\\\TELWARD.FON\" host_path=\"@P/TELWARD.FON\" node=\"/N1\""}}},
      {"not asked", ban_twice, "", 1, {}},
      {"a facility that is none", ban_twice, "kern", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    c.prepare(board);
    LogReceiver dev_log;
    std::map<std::string, std::string> env = board.environment();
    if (!c.syslog.empty()) env["TELWARD_SYSLOG"] = c.syslog;
    const LogRun run = run_with_log(board, env, dev_log.path, "");
    SKIP_WITHOUT_NAMESPACE(run);
    EXPECT_EQ(run.result.status, c.status) << run.result.err;
    std::vector<std::pair<int, std::string>> got;
    for (const SyslogLine& line : parse_syslog(dev_log.take())) {
      EXPECT_EQ(line.facility, local3) << line.text;
      got.emplace_back(line.priority, line.text);
    }
    std::vector<std::pair<int, std::string>> expected = c.lines;
    for (auto& [priority, text] : expected)
      if (const auto at = text.find("@P"); at != std::string::npos) {
        text.replace(at, 2, board.program_dir);
        text.replace(text.find("@P"), 2, board.program_dir);
      }
    EXPECT_EQ(got, expected);
    if (c.syslog == "kern") {
      EXPECT_NE(run.result.err.find("TELWARD_SYSLOG=\"kern\" ignored"), std::string::npos) << run.result.err;
    }
  }
}

// The name's quotes, backslash and control bytes arrive escaped: the line
// keeps its one shape, and its phone is the caller's.
const std::string hostile_first = "X\"\x1b[2J";
const std::string hostile_last = "phone=\"0299990000\"\x07\\";
const std::string hostile_caller = R"(caller="X\"\x1B[2J phone=\"0299990000\"\x07\\")";

void hostile_caller_banned(const BoardFixture& board) {
  board.write_caller_line("1 " + hostile_first + " " + hostile_last + " 2400 ANSI Y 1 60 NSW SYDNEY");
  UserRecordFields user = john_smith();
  user.name = hostile_first + " " + hostile_last;
  board.write_users({user});
  board.write_list({"0299990000", "025551234"});
}

TEST(SystemLog, AHostileNameArrivesEscaped) {
  BoardFixture board;
  hostile_caller_banned(board);
  LogReceiver dev_log;
  std::map<std::string, std::string> env = board.environment();
  env["TELWARD_SYSLOG"] = "local3";
  const LogRun run = run_with_log(board, env, dev_log.path, "", {"/N1\x1b]0;X"});
  SKIP_WITHOUT_NAMESPACE(run);
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  const std::vector<SyslogLine> lines = parse_syslog(dev_log.take());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "incident " + hostile_caller + R"( phone="025551234" line=2 node="/N1\x1B]0;X")");
  for (const SyslogLine& line : lines)
    for (const char c : line.text) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << line.text;
}

// A log that is not there, and one whose queue is full and never read: the
// run ends as it does without one, in about its usual time.
TEST(SystemLog, AnAbsentOrFullLogCostsTheRunNothing) {
  struct Case {
    const char* name;
    bool present;
    bool full;
  };
  for (const Case c : {Case{"absent", false, false}, Case{"full", true, true}, Case{"reading", true, false}}) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    ban_twice(board);
    LogReceiver dev_log;
    if (c.full) {
      ASSERT_TRUE(dev_log.fill_queue());
    }
    std::map<std::string, std::string> env = board.environment();
    env["TELWARD_SYSLOG"] = "auth";
    const LogRun run = run_with_log(board, env, c.present ? dev_log.path : "", "");
    SKIP_WITHOUT_NAMESPACE(run);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, "");
    // A send that waited would hold the run until run_process's minute is up.
    EXPECT_LT(run.result.seconds, 10.0);
    EXPECT_EQ(lines_of(read_file(board.log_path()), "\r\n").size(), log_header_lines + 2 * log_entry_lines);
    EXPECT_FALSE(path_exists(board.report_path()));
    // Both reports in the one message of the run.
    EXPECT_EQ(read_file(board.control_path()).size(), 128u * (messages_before + 1));
    if (c.full) {
      // Still full: nothing of the run got in.
      const std::vector<std::string> queued = dev_log.take();
      EXPECT_FALSE(queued.empty());
      for (const std::string& datagram : queued) EXPECT_EQ(datagram, "filler");
    }
  }
}

// The journal's native lines: the same text, the fields of each kind, and
// nothing at /dev/log.
TEST(SystemLog, TheJournalGetsStructuredFields) {
  BoardFixture board;
  ban_twice(board);
  LogReceiver dev_log;
  LogReceiver journal;
  std::map<std::string, std::string> env = board.environment();
  env["TELWARD_SYSLOG"] = "local3";
  const LogRun run = run_with_log(board, env, dev_log.path, journal.path);
  SKIP_WITHOUT_NAMESPACE(run);
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_TRUE(dev_log.take().empty());
  std::vector<std::map<std::string, std::string>> entries;
  for (const std::string& datagram : journal.take()) {
    std::map<std::string, std::string> fields;
    for (const std::string& field : lines_of(datagram)) {
      const auto equals = field.find('=');
      ASSERT_NE(equals, std::string::npos) << field;
      fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    entries.push_back(fields);
  }
  ASSERT_EQ(entries.size(), 3u);
  const auto shared = [](const std::map<std::string, std::string>& fields) {
    return std::vector<std::string>{fields.at("SYSLOG_IDENTIFIER"), fields.at("SYSLOG_FACILITY"),
                                    fields.at("TELWARD_CALLER"), fields.at("TELWARD_PHONE"),
                                    fields.at("TELWARD_NODE")};
  };
  for (const auto& fields : entries) {
    EXPECT_EQ(shared(fields), (std::vector<std::string>{"telward", "19", "JOHN SMITH", "025551234", "/N1"}));
    EXPECT_FALSE(fields.at("SYSLOG_PID").empty());
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].at("MESSAGE_ID"), incident_message_id);
    EXPECT_EQ(entries[i].at("PRIORITY"), "4");
    EXPECT_EQ(entries[i].at("TELWARD_LINE"), i == 0 ? "1" : "3");
    EXPECT_TRUE(entries[i].at("MESSAGE").starts_with("incident caller=\"JOHN SMITH\""));
  }
  EXPECT_EQ(entries[2].at("MESSAGE_ID"), screening_message_id);
  EXPECT_EQ(entries[2].at("PRIORITY"), "6");
  EXPECT_EQ(entries[2].at("TELWARD_MATCHES"), "2");
}

// telward-check says whether the lines are on, at which facility, and
// where they go now.
TEST(SystemLog, TheCheckSaysWhereTheLinesGo) {
  struct Case {
    const char* name;
    std::string syslog;
    bool dev_log, journal;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"not set", "", true, true, "ok TELWARD_SYSLOG not set: nothing is sent to the system log"},
      {"the journal", "auth", true, true, "lines at facility auth go to the journal (/run/systemd/journal/socket)"},
      {"/dev/log", "local7", true, false, "lines at facility local7 go to /dev/log"},
      {"neither", "daemon", false, false, "lines at facility daemon reach neither the journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    LogReceiver dev_log, journal;
    std::map<std::string, std::string> env = board.environment();
    if (!c.syslog.empty()) env["TELWARD_SYSLOG"] = c.syslog;
    std::vector<std::string> arguments = private_log_arguments(c.dev_log ? dev_log.path : "",
                                                               c.journal ? journal.path : "", telward_check_binary());
    const ProcessResult result = run_process(private_log_launcher(), env, 60, arguments);
    if (result.status == private_log_unavailable) GTEST_SKIP() << result.err;
    EXPECT_NE(joined_lines(result.out).find(c.detail), std::string::npos) << result.out;
    // Looked at, never sent to.
    EXPECT_TRUE(dev_log.take().empty());
    EXPECT_TRUE(journal.take().empty());
  }
}

// ---- The fail2ban filter ----------------------------------------------------

std::string source_path(const std::string& relative) { return std::string(TELWARD_SOURCE_DIR) + "/" + relative; }

// fail2ban-regex's ids (-o id) for the log file, with the shipped filter
// beside fail2ban's own common.conf as an installed filter is.
struct FilterIds {
  std::vector<std::string> ids;
  std::string problem;
};
FilterIds filter_ids(const std::string& log_file) {
  static const std::string common = "/etc/fail2ban/filter.d/common.conf";
  if (!path_exists("/usr/bin/fail2ban-regex") || !path_exists(common)) return {{}, "fail2ban is not installed"};
  ScratchDir config;
  make_directory(config / "filter.d");
  write_file(config / "filter.d/common.conf", read_file(common));
  write_file(config / "filter.d/telward.conf", read_file(source_path("examples/fail2ban/telward.conf")));
  const ProcessResult result =
      run_process("/usr/bin/fail2ban-regex", {}, 60, {"-o", "id", log_file, config / "filter.d/telward.conf"});
  FilterIds found;
  if (result.status != 0 && result.status != 1) found.problem = "fail2ban-regex failed: " + result.err;
  found.ids = lines_of(result.out);
  return found;
}

#define SKIP_WITHOUT_FAIL2BAN(found) \
  if ((found).problem == "fail2ban is not installed") GTEST_SKIP() << (found).problem

TEST(Fail2banFilter, TakesTheNumberOfEveryIncidentInTheSampleLog) {
  const FilterIds found = filter_ids(source_path("examples/fail2ban/telward-sample.log"));
  SKIP_WITHOUT_FAIL2BAN(found);
  ASSERT_EQ(found.problem, "");
  // Two incidents of JOHN SMITH's number, one of a caller whose name holds
  // quotes, a backslash, control bytes and another phone= text (in the
  // auth log's newer time format); no stop or screening line.
  EXPECT_EQ(found.ids, (std::vector<std::string>{"025551234", "025551234", "0387654321"}));
}

// Lines made by real runs, as rsyslog writes them to the auth log: each
// incident's number, however hostile the name, and nothing else.
TEST(Fail2banFilter, TakesTheNumberOfEveryIncidentOfRealRuns) {
  std::string auth_log;
  const auto add_run = [&](const std::function<void(const BoardFixture&)>& prepare) {
    BoardFixture board;
    prepare(board);
    LogReceiver dev_log;
    std::map<std::string, std::string> env = board.environment();
    env["TELWARD_SYSLOG"] = "auth";
    const LogRun run = run_with_log(board, env, dev_log.path, "");
    if (run.unavailable) return false;
    static const std::regex head(R"(^<\d+>(.{15}) )");
    for (const std::string& datagram : dev_log.take()) auth_log += std::regex_replace(datagram, head, "$1 board ") + "\n";
    return true;
  };
  for (const auto& prepare : std::vector<std::function<void(const BoardFixture&)>>{
           ban_twice, ban_none, list_missing, hostile_caller_banned})
    if (!add_run(prepare)) GTEST_SKIP() << "no private mount namespace here (needs root and unshare)";
  ScratchDir dir;
  write_file(dir / "auth.log", auth_log);
  const FilterIds found = filter_ids(dir / "auth.log");
  SKIP_WITHOUT_FAIL2BAN(found);
  ASSERT_EQ(found.problem, "");
  EXPECT_EQ(found.ids, (std::vector<std::string>{"025551234", "025551234", "025551234"})) << auth_log;
  EXPECT_EQ(lines_of(auth_log).size(), 7u) << auth_log;
}

}  // namespace
}  // namespace telward
