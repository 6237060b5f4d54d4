// telward-check on scratch boards: the checklist item by item, the list
// findings, the dry run against the run's own verdict, the log summary,
// hostile bytes, and the JSON document read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <nlohmann/json.hpp>

#include "check/commands.h"
#include "check/findings.h"
#include "check/list_check.h"
#include "check/setup_check.h"
#include "check/shown_text.h"
#include "screening/screening.h"
#include "report/incident.h"
#include "report/posting_protocol.h"
#include "run/run_program.h"
#include "run/settings.h"
#include "support/board_fixture.h"
#include "support/board_lookup.h"
#include "support/message_records.h"

namespace telward {
namespace {

using namespace telward::support;

CheckHost host_for(const std::map<std::string, std::string>& env) {
  return CheckHost{[env](std::string_view name) {
    const auto found = env.find(std::string(name));
    return found == env.end() ? std::string() : found->second;
  }};
}

// The checklist as the command makes it: the file rules (drives, current
// drive, lock wait) set from the same environment first.
CheckReport check_setup_as_the_command(const std::map<std::string, std::string>& env) {
  const CheckHost host = host_for(env);
  use_file_rules(read_file_rules(host.environment).rules);
  return check_setup(host);
}

const Finding* find_item(const CheckReport& report, std::string_view item) {
  for (const Finding& finding : report.findings)
    if (finding.item == item) return &finding;
  return nullptr;
}

// The checklist on a board that is right throughout: nothing fails, and
// every item a run depends on is there.
TEST(CheckSetup, ACorrectBoardPasses) {
  BoardFixture board;
  const CheckReport report = check_setup_as_the_command(board.environment());
  for (const Finding& finding : report.findings) EXPECT_EQ(finding.verdict, Verdict::ok) << finding.item << ": " << finding.detail;
  for (const char* item : {"QWXPATH", "GTPATH", "gt.cnf", "gt.cnf LO", "gt.cnf SM", "gtuser.bbs", "_user.ctl",
                           "SCHEDULE.BBS", "NODELIST.BBS", "MESSAGE.CTL", "GTMSGS", "TELWARD.FON", "TELWARD.LOG",
                           "TELWARD.DUP", "screening time", "TELWARD_CONSOLE", "TELWARD_TERMINAL",
                           "TELWARD_DELAY_SCALE", "program directory", "log directory", "message directory"})
    EXPECT_NE(find_item(report, item), nullptr) << item;
  EXPECT_EQ(report.exit_status, 0);
}

// One mistake per board; the item it shows in, and how bad it is.
TEST(CheckSetup, EachMistakeShowsInItsItem) {
  using Env = std::map<std::string, std::string>;
  const struct {
    const char* name;
    std::function<void(const BoardFixture&, Env&)> spoil;
    const char* item;
    Verdict verdict;
    const char* detail_part;
  } cases[] = {
      {"QWXPATH unset", [](const BoardFixture&, Env& env) { env.erase("QWXPATH"); }, "QWXPATH", Verdict::fail, "not set"},
      {"QWXPATH missing dir", [](const BoardFixture& b, Env& env) { env["QWXPATH"] = b.root / "nowhere"; }, "QWXPATH",
       Verdict::fail, "does not exist"},
      {"GTPATH a file", [](const BoardFixture& b, Env& env) { env["GTPATH"] = b.board_dir + "/gt.cnf"; }, "GTPATH",
       Verdict::fail, "not a directory"},
      {"console word", [](const BoardFixture&, Env& env) { env["TELWARD_CONSOLE"] = "colour"; }, "TELWARD_CONSOLE",
       Verdict::warn, "not a value"},
      {"terminal path", [](const BoardFixture& b, Env& env) { env["TELWARD_TERMINAL"] = b.board_dir + "/gt.cnf"; },
       "TELWARD_TERMINAL", Verdict::warn, "cannot be opened"},
      {"scale negative", [](const BoardFixture&, Env& env) { env["TELWARD_DELAY_SCALE"] = "-1"; }, "TELWARD_DELAY_SCALE",
       Verdict::warn, "not a number"},
      {"gt.cnf missing", [](const BoardFixture& b, Env&) { std::remove((b.board_dir + "/gt.cnf").c_str()); }, "gt.cnf",
       Verdict::fail, "File not found"},
      {"no LO", [](const BoardFixture& b, Env&) { write_file(b.board_dir + "/gt.cnf", dos_lines({"SM=" + b.message_dir})); },
       "gt.cnf LO", Verdict::fail, "no LO line"},
      {"no SM", [](const BoardFixture& b, Env&) { write_file(b.board_dir + "/gt.cnf", dos_lines({"LO=" + b.log_dir})); },
       "gt.cnf SM", Verdict::fail, "no SM line"},
      {"log dir missing",
       [](const BoardFixture& b, Env&) {
         write_file(b.board_dir + "/gt.cnf", dos_lines({"LO=" + b.root / "nologs", "SM=" + b.message_dir}));
       },
       "log directory", Verdict::fail, "does not exist"},
      {"log cannot be made",
       [](const BoardFixture& b, Env&) {
         write_file(b.board_dir + "/gt.cnf", dos_lines({"LO=" + b.root / "nologs", "SM=" + b.message_dir}));
       },
       "TELWARD.LOG", Verdict::fail, "its directory is missing"},
      {"caller line short", [](const BoardFixture& b, Env&) { b.write_caller_line("1 JOHN SMITH"); }, "gtuser.bbs",
       Verdict::fail, "Illegal function call"},
      {"caller not a user", [](const BoardFixture& b, Env&) { b.write_caller_line("1 NO BODY 2400 ANSI Y 1 60 NSW SYDNEY"); },
       "_user.ctl", Verdict::warn, "not in it"},
      {"user file partial",
       [](const BoardFixture& b, Env&) { write_user_file(b.board_dir + "/_user.ctl", {john_smith()}, "xyz"); },
       "_user.ctl", Verdict::warn, "partial record"},
      {"schedule missing", [](const BoardFixture& b, Env&) { std::remove((b.board_dir + "/SCHEDULE.BBS").c_str()); },
       "SCHEDULE.BBS", Verdict::fail, "File not found"},
      {"no sysop", [](const BoardFixture& b, Env&) { write_file(b.board_dir + "/NODELIST.BBS", dos_lines({"999/999"})); },
       "NODELIST.BBS", Verdict::warn, "no sysop"},
      {"numbers run out", [](const BoardFixture& b, Env&) { write_message_control(b.control_path(), std::vector<std::int16_t>{32767}); },
       "MESSAGE.CTL", Verdict::fail, "no number is left"},
      {"numbers running low", [](const BoardFixture& b, Env&) { write_message_control(b.control_path(), std::vector<std::int16_t>{32700}); },
       "MESSAGE.CTL", Verdict::warn, "67 numbers left"},
      {"control partial", [](const BoardFixture& b, Env&) { write_file(b.control_path(), message_control_bytes({1}) + "junk"); },
       "MESSAGE.CTL", Verdict::warn, "4 bytes after"},
      {"GTMSGS missing", [](const BoardFixture& b, Env&) { std::remove(b.text_path("00001.MES").c_str()); ::rmdir((b.message_dir + "/GTMSGS").c_str()); }, "GTMSGS",
       Verdict::fail, "does not exist"},
      {"GTMSGS a file",
       [](const BoardFixture& b, Env&) {
         std::remove(b.text_path("00001.MES").c_str());
         ::rmdir((b.message_dir + "/GTMSGS").c_str());
         write_file(b.message_dir + "/GTMSGS", "x");
       },
       "GTMSGS", Verdict::fail, "is not a directory"},
      {"list missing", [](const BoardFixture& b, Env&) { std::remove((b.program_dir + "/TELWARD.FON").c_str()); },
       "TELWARD.FON", Verdict::fail, "File not found"},
      {"list holes", [](const BoardFixture& b, Env&) { b.write_list({"025551234", "(02) 555-1234", ""}); },
       "TELWARD.FON", Verdict::fail, "2 lines can never match or are blank"},
      {"control empty", [](const BoardFixture& b, Env&) { write_file(b.control_path(), ""); }, "MESSAGE.CTL",
       Verdict::ok, "no records yet"},
      {"one-line list", [](const BoardFixture& b, Env&) { b.write_list({"0299990000"}); }, "TELWARD.FON", Verdict::ok,
       ": 1 line, 1 can match"},
      {"list repeats", [](const BoardFixture& b, Env&) { b.write_list({"025551234", "025551234"}); },
       "TELWARD.FON", Verdict::warn, "1 line repeats another"},
      {"log a directory", [](const BoardFixture& b, Env&) { make_directory(b.log_path()); }, "TELWARD.LOG", Verdict::fail,
       "is a directory"},
      {"reports left over",
       [](const BoardFixture& b, Env&) { write_file(b.report_path(), dos_lines(std::vector<std::string>(36, "r"))); },
       "TELWARD.DUP", Verdict::warn, "2 reports"},
      {"reports left over with the posting's intent lines, which are not counted",
       [](const BoardFixture& b, Env&) {
         std::vector<std::string> lines{owner_line({7, "JOHN SMITH"})};
         for (int i = 0; i < 36; ++i) {
           lines.push_back("r");
           lines.push_back(posting_intent_line({4, 3u * static_cast<unsigned>(i), 7, 0, 0, 0, "JOHN SMITH"}));
         }
         write_file(b.report_path(), dos_lines(lines));
       },
       "TELWARD.DUP", Verdict::warn, "2 reports"},
      {"long hold", [](const BoardFixture& b, Env&) { b.write_list(std::vector<std::string>(100, "0211112222")); },
       "screening time", Verdict::warn, "131.7 s for a clean caller"},
      {"SM with a trailing blank",
       [](const BoardFixture& b, Env&) {
         write_file(b.board_dir + "/gt.cnf", dos_lines({"LO=" + b.log_dir, "SM=" + b.message_dir + " "}));
         std::filesystem::rename(b.message_dir, b.message_dir + " ");
       },
       "gt.cnf SM", Verdict::warn, "ends in 1 blank"},
      {"system log at a facility the run does not know",
       [](const BoardFixture&, Env& env) { env["TELWARD_SYSLOG"] = "kern"; }, "TELWARD_SYSLOG", Verdict::warn,
       "\"kern\" is not a facility the run knows"},
      {"terminal missing", [](const BoardFixture& b, Env& env) { env["TELWARD_TERMINAL"] = b.root / "no-tty"; },
       "TELWARD_TERMINAL", Verdict::warn, "\"No such file or directory\""},
      {"screen log to be made", [](const BoardFixture& b, Env& env) { env["TELWARD_SCREEN_LOG"] = b.root / "screen.log"; },
       "TELWARD_SCREEN_LOG", Verdict::ok, "not there yet: the run makes it"},
      {"screen log a directory",
       [](const BoardFixture& b, Env& env) { env["TELWARD_SCREEN_LOG"] = b.log_dir; },
       "TELWARD_SCREEN_LOG", Verdict::fail, "is a directory"},
      {"screen log in a missing folder",
       [](const BoardFixture& b, Env& env) { env["TELWARD_SCREEN_LOG"] = b.root / "nowhere/screen.log"; },
       "TELWARD_SCREEN_LOG", Verdict::fail, "/nowhere does not exist"},
      {"pass flag in a folder the run may write",
       [](const BoardFixture& b, Env& env) { env["TELWARD_PASS_FLAG"] = b.program_dir + "/NODE1.OK"; },
       "TELWARD_PASS_FLAG", Verdict::ok, "/program/NODE1.OK: the run may remove it and make it there"},
      {"pass flag left by the last run",
       [](const BoardFixture& b, Env& env) {
         write_file(b.program_dir + "/NODE1.OK", "");
         env["TELWARD_PASS_FLAG"] = b.program_dir + "/NODE1.OK";
       },
       "TELWARD_PASS_FLAG", Verdict::ok, "(there now, removed as the next run starts)"},
      {"pass flag on a DOS drive",
       [](const BoardFixture& b, Env& env) {
         env["TELWARD_DRIVE_C"] = b.root.path;
         env["TELWARD_PASS_FLAG"] = "C:\\PROGRAM\\NODE1.OK";
       },
       "TELWARD_PASS_FLAG", Verdict::ok, "/program/NODE1.OK (C:\\PROGRAM\\NODE1.OK): the run may"},
      {"pass flag a directory",
       [](const BoardFixture& b, Env& env) {
         make_directory(b.program_dir + "/NODE1.OK");
         env["TELWARD_PASS_FLAG"] = b.program_dir + "/NODE1.OK";
       },
       "TELWARD_PASS_FLAG", Verdict::fail, "is a directory"},
      {"pass flag in a missing folder",
       [](const BoardFixture& b, Env& env) { env["TELWARD_PASS_FLAG"] = b.root / "nowhere/NODE1.OK"; },
       "TELWARD_PASS_FLAG", Verdict::fail, "/nowhere does not exist"},
      {"pass flag on a drive not named", [](const BoardFixture&, Env& env) { env["TELWARD_PASS_FLAG"] = "E:\\OK"; },
       "TELWARD_PASS_FLAG", Verdict::fail, "is on drive E:, which is not named"},
      {"lock wait unset", [](const BoardFixture&, Env&) {}, "TELWARD_LOCK_WAIT", Verdict::ok, "10 s at most"},
      {"lock wait 0", [](const BoardFixture&, Env& env) { env["TELWARD_LOCK_WAIT"] = "0"; }, "TELWARD_LOCK_WAIT",
       Verdict::ok, "a lock is tried once"},
      {"lock wait not a number", [](const BoardFixture&, Env& env) { env["TELWARD_LOCK_WAIT"] = "ten"; },
       "TELWARD_LOCK_WAIT", Verdict::warn, "is not a number of seconds"},
      {"GTPATH without a letter, on the current drive",
       [](const BoardFixture& b, Env& env) {
         env["TELWARD_DRIVE_C"] = b.root.path;
         env["GTPATH"] = "\\BOARD";
       },
       "GTPATH", Verdict::ok, "/board (found as board) (\\BOARD on drive C:)"},
      {"the current drive taken",
       [](const BoardFixture& b, Env& env) {
         env["TELWARD_DRIVE_D"] = b.root.path;
         env["TELWARD_CURRENT_DRIVE"] = "d:";
       },
       "TELWARD_CURRENT_DRIVE", Verdict::ok, "D: is "},
      {"the current drive not named",
       [](const BoardFixture& b, Env& env) {
         env["TELWARD_DRIVE_C"] = b.root.path;
         env["TELWARD_CURRENT_DRIVE"] = "E";
       },
       "TELWARD_CURRENT_DRIVE", Verdict::fail, "E:, which is not named"},
      {"the current drive not a letter", [](const BoardFixture&, Env& env) { env["TELWARD_CURRENT_DRIVE"] = "C:\\"; },
       "TELWARD_CURRENT_DRIVE", Verdict::warn, "is not a drive letter"},
      // Looked at, never opened: a FIFO nobody reads cannot hold the check.
      {"screen log a FIFO",
       [](const BoardFixture& b, Env& env) {
         ASSERT_EQ(::mkfifo((b.root / "screen.fifo").c_str(), 0644), 0);
         env["TELWARD_SCREEN_LOG"] = b.root / "screen.fifo";
       },
       "TELWARD_SCREEN_LOG", Verdict::warn, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    Env env = board.environment();
    env.erase("TELWARD_CONSOLE");
    env.erase("TELWARD_DELAY_SCALE");
    c.spoil(board, env);
    const CheckReport report = check_setup_as_the_command(env);
    const Finding* finding = find_item(report, c.item);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->verdict, c.verdict) << finding->detail;
    EXPECT_NE(finding->detail.find(c.detail_part), std::string::npos) << finding->detail;
    if (c.verdict != Verdict::ok) {
      EXPECT_FALSE(finding->advice.empty());
    }
    EXPECT_EQ(report.exit_status, c.verdict == Verdict::fail ? 1 : 0);
    // The checklist goes on past the problem: the list is always looked at
    // when the program directory is usable.
    if (std::string(c.item) != "QWXPATH") {
      EXPECT_NE(find_item(report, "TELWARD.FON"), nullptr);
    }
  }
}

// A report file left over, as the check counts it against what the next
// run (a clean caller's) posts: reports before an intent line whose header
// is in MESSAGE.CTL were posted and are only deleted; the rest are posted.
TEST(CheckSetup, LeftOverReportsAreCountedAsTheNextRunPostsThem) {
  const auto report = [](int n) {
    std::vector<std::string> lines(report_line_count);
    for (int k = 0; k < report_line_count; ++k) lines[k] = " report " + std::to_string(n) + " line " + std::to_string(k);
    return dos_lines(lines);
  };
  // Each report behind the owner line of a run that is gone (owner 7).
  const auto owned = [&](int n, std::uint64_t owner = 7, const std::string& sender = "JOHN SMITH") {
    return owner_line({owner, sender}) + "\r\n" + report(n);
  };
  // Message 4's text as the posting of report 1 wrote it, behind the
  // fixture's three messages in 00001.MES.
  const std::string text_4 = "\x18SOM3\r\n" + report(1);
  const std::size_t text_4_at = read_file(BoardFixture().text_path("00001.MES")).size();
  const auto intent = [&](int message, std::size_t bytes, const std::string& sender = "JOHN SMITH") {
    TextDigest digest;
    digest.add(text_4);
    return posting_intent_line({message, bytes, 7, text_4_at, text_4.size(), digest.value, sender}) + "\r\n";
  };
  const std::string one = owned(1);
  const struct {
    const char* name;
    std::string report_file;
    bool header_4;  // MESSAGE.CTL holds message 4 from JOHN SMITH, its text in 00001.MES
    int to_post;
    int already_posted;
    Verdict verdict;
    int loose_lines = 0;  // lines of a report cut short, posted with the rest
    int messages = 1;     // the messages the next run posts
  } cases[] = {
      {"no intent", one + owned(2), false, 2, 0, Verdict::warn},
      {"an intent whose header is there", one + intent(4, one.size()), true, 0, 1, Verdict::ok, 0, 0},
      {"an intent whose header is not there", one + intent(4, one.size()), false, 1, 0, Verdict::warn},
      {"settled reports, then later ones", one + intent(4, one.size()) + owned(2) + owned(3), true, 2, 1,
       Verdict::warn},
      {"an intent of another sender's header", one + intent(4, one.size(), "MARY JONES"), true, 1, 0, Verdict::warn},
      {"a report cut short alone", dos_lines({" a line", " another", " a third"}), false, 0, 0, Verdict::warn, 3},
      {"a report, then one cut short", one + dos_lines({" a line"}), false, 1, 0, Verdict::warn, 1},
      {"a last line without its ending", one + " a cut li", false, 1, 0, Verdict::warn, 1},
      // An editor's end mark after the last line is no line: appending
      // begins at it.
      {"an end mark after the last line", one + "\x1A", false, 1, 0, Verdict::warn},
      {"two runs that are gone: a message each", one + owned(2, 9, "MARY JONES"), false, 2, 0, Verdict::warn, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");  // a clean caller
    write_file(board.report_path(), c.report_file);
    if (c.header_4) {
      std::vector<MessageHeader> headers(4);
      for (int n = 1; n <= 4; ++n) headers[n - 1].number = static_cast<std::int16_t>(n);
      headers[3].sender = "JOHN SMITH";
      write_message_control(board.control_path(), headers);
      write_file(board.text_path("00001.MES"), read_file(board.text_path("00001.MES")) + text_4);
    }
    const CheckReport check = check_setup_as_the_command(board.environment());
    const Finding* finding = find_item(check, "TELWARD.DUP");
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->verdict, c.verdict) << finding->detail;
    EXPECT_EQ(finding->data["to_post"], c.to_post) << finding->detail;
    EXPECT_EQ(finding->data["already_posted"], c.already_posted) << finding->detail;
    const std::string said = finding->detail + " / " + finding->advice;
    EXPECT_EQ(finding->data["loose_lines"], c.loose_lines) << finding->detail;
    EXPECT_EQ(finding->data["messages"], c.messages) << finding->detail;
    if (c.to_post > 0) {
      EXPECT_NE(said.find("posts " + counted(c.to_post, "report", "reports")), std::string::npos) << said;
    } else if (c.loose_lines > 0) {
      EXPECT_NE(said.find("posts " + counted(c.loose_lines, "line", "lines") + " of a report cut short"),
                std::string::npos)
          << said;
    } else {
      EXPECT_NE(said.find("only deletes"), std::string::npos) << said;
    }
    if (c.already_posted > 0) {
      EXPECT_NE(said.find(std::to_string(c.already_posted) + " of them posted already"), std::string::npos) << said;
    }

    // The next run: what it appends to the message text file is what it posts.
    const std::string before = read_file(board.text_path("00001.MES"));
    const ProcessResult run = run_process(telward_binary(), board.environment());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string after = read_file(board.text_path("00001.MES"));
    ASSERT_TRUE(after.starts_with(before));
    int report_lines = 0;
    int messages = 0;
    for (const std::string& line : lines_of(after.substr(before.size()), "\r\n")) {
      if (line.starts_with("\x18SOM")) ++messages;
      else ++report_lines;
    }
    EXPECT_EQ(report_lines, c.to_post * report_line_count + c.loose_lines);
    EXPECT_EQ(messages, c.messages);
    EXPECT_FALSE(path_exists(board.report_path())) << "the next run deletes the file";
  }
}

// Directories the run writes into, looked at as the user who runs the
// check: a board owned by root, checked as "nobody". The run makes the
// report file and the log (there is none yet) now, the next message's text
// file only once the numbers reach a new one, and nothing in the message
// folder while MESSAGE.CTL is there (check_rights_test.cpp holds each
// against the run).
TEST(CheckSetup, DirectoriesThatThisUserCannotWriteFail) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  BoardFixture board;
  for (const std::string& dir : {board.root.path, board.program_dir, board.board_dir, board.log_dir, board.message_dir,
                                 board.message_dir + "/GTMSGS"})
    ::chmod(dir.c_str(), 0755);
  auto env = board.environment();
  const ProcessResult as_nobody = run_as_nobody(telward_check_binary(), env, {"--json"});
  ASSERT_EQ(as_nobody.status, 1) << as_nobody.err;
  const nlohmann::json document = nlohmann::json::parse(as_nobody.out);
  std::map<std::string, std::string> verdicts;
  for (const auto& finding : document["findings"]) verdicts[finding["item"]] = finding["verdict"];
  for (const char* item : {"program directory", "log directory"}) EXPECT_EQ(verdicts[item], "fail") << item;
  EXPECT_EQ(verdicts["message directory"], "ok");
  EXPECT_EQ(verdicts["GTMSGS"], "warn");
  EXPECT_EQ(verdicts["TELWARD.FON"], "ok");
  // The same board checked as its owner passes.
  EXPECT_EQ(check_setup_as_the_command(env).exit_status, 0);
}

// Everything under `root`, and `root` itself, given to nobody.
void give_to_nobody(const std::string& root) {
  ::chown(root.c_str(), 65534, 65534);
  ::chmod(root.c_str(), 0755);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    ::chown(entry.path().c_str(), 65534, 65534);
}

// The checklist against the run, both as the node's user (nobody): each
// file the run writes, left to root by a first test run, stops the run and
// fails the check naming the file, its owner and its mode; with nothing
// wrong, both pass.
TEST(CheckSetup, FilesTheRunWritesAreTestedForThisUser) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  const struct {
    const char* item;  // empty: nothing wrong
    std::function<std::string(const BoardFixture&)> make;  // makes the file, gives its path
  } cases[] = {
      {"", nullptr},
      // MESSAGE.CTL holds messages 1 to 3: message 4 goes to the first text file.
      {"00001.MES", [](const BoardFixture& b) { return b.text_path("00001.MES"); }},
      {"MESSAGE.CTL", [](const BoardFixture& b) { return b.control_path(); }},
      {"TELWARD.LOG",
       [](const BoardFixture& b) {
         write_file(b.log_path(), dos_lines({" " + std::string(78, '\xC4')}));
         return b.log_path();
       }},
      {"TELWARD.DUP",
       [](const BoardFixture& b) {
         write_file(b.report_path(), dos_lines(std::vector<std::string>(18, "r")));
         return b.report_path();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.item ? c.item : "nothing wrong");
    BoardFixture board;
    const std::string path = c.make ? c.make(board) : std::string();
    give_to_nobody(board.root.path);
    if (!path.empty()) {
      ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    const auto env = board.environment();
    const ProcessResult check = run_as_nobody(telward_check_binary(), env, {"--json"});
    const nlohmann::json document = nlohmann::json::parse(check.out);
    const ProcessResult run = run_as_nobody(telward_binary(), env);
    // The banned caller's run gives 1 either way; a stop says so on standard error.
    EXPECT_EQ(run.status, 1) << run.err;
    if (path.empty()) {
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    bool named = false;
    for (const auto& finding : document["findings"]) {
      if (finding["item"] != c.item) continue;
      named = true;
      const std::string detail = finding["detail"];
      EXPECT_EQ(finding["verdict"], "fail") << detail;
      EXPECT_NE(detail.find(path), std::string::npos) << detail;
      EXPECT_NE(detail.find("(owner root, mode 0644)"), std::string::npos) << detail;
      EXPECT_NE(detail.find("by nobody"), std::string::npos) << detail;
      EXPECT_NE(std::string(finding["advice"]).find("chown nobody: " + path), std::string::npos);
    }
    EXPECT_TRUE(named) << check.out;
  }
}

// The screen log as the node's user (nobody) finds it, against what that
// user's run does with it: a file or a folder of root's fails the check,
// naming the file or folder, its owner and mode and the chown that mends
// it, and the run writes no frame there; one the user may write passes,
// and the run appends its frames.
TEST(CheckSetup, AScreenLogThisUserCannotWriteFails) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  const struct {
    const char* name;
    const char* path;          // under the board's root
    const char* root_owns;     // the file or folder, under the root, left to root with mode 0644 / 0755; "" none
    const char* fixed;         // what the chown must name, under the root; "" when the check passes
  } cases[] = {
      {"a file of root's", "screen.log", "screen.log", "screen.log"},
      {"to be made in a folder of root's", "rootlogs/screen.log", "rootlogs", "rootlogs"},
      {"a file of the user's", "screen.log", "", ""},
      {"to be made in the user's folder", "logs/screen.log", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    const std::string path = board.root / c.path;
    if (std::string(c.path) == "screen.log") write_file(path, "");
    if (std::string(c.root_owns) == "rootlogs") make_directory(board.root / "rootlogs");
    give_to_nobody(board.root.path);
    if (*c.root_owns) {
      const std::string owned = board.root / c.root_owns;
      ASSERT_EQ(::chown(owned.c_str(), 0, 0), 0);
      ASSERT_EQ(::chmod(owned.c_str(), std::string(c.root_owns) == "rootlogs" ? 0755 : 0644), 0);
    }
    auto env = board.environment();
    env["TELWARD_SCREEN_LOG"] = path;
    const ProcessResult check = run_as_nobody(telward_check_binary(), env, {"--json"});
    const nlohmann::json document = nlohmann::json::parse(check.out);
    const nlohmann::json* finding = nullptr;
    for (const auto& f : document["findings"])
      if (f["item"] == "TELWARD_SCREEN_LOG") finding = &f;
    ASSERT_NE(finding, nullptr) << check.out;
    const std::string detail = (*finding)["detail"];
    EXPECT_NE(detail.find(path), std::string::npos) << detail;
    const ProcessResult run = run_as_nobody(telward_binary(), env);
    EXPECT_EQ(run.status, 1) << run.err;
    const bool framed = path_exists(path) && read_file(path).starts_with("@frame 1 ");
    if (!*c.fixed) {
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_EQ((*finding)["verdict"], "ok") << detail;
      EXPECT_TRUE(framed) << "the run appends its frames";
      continue;
    }
    const std::string fixed = board.root / c.fixed;
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ((*finding)["verdict"], "fail") << detail;
    EXPECT_NE(detail.find(fixed + " (owner root, mode 0" + (std::string(c.fixed) == "rootlogs" ? "755" : "644") + ")"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("by nobody"), std::string::npos) << detail;
    EXPECT_NE(std::string((*finding)["advice"]).find("chown nobody: " + fixed), std::string::npos) << (*finding)["advice"];
    EXPECT_FALSE(framed) << "the run wrote frames where the check said it could not";
  }
}

// A terminal the node's user may not open: the check gives the system's
// reason.
TEST(CheckSetup, ATerminalThatCannotBeOpenedSaysWhy) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  BoardFixture board;
  give_to_nobody(board.root.path);
  const std::string device = board.root / "tty";
  write_file(device, "");
  ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
  auto env = board.environment();
  env["TELWARD_TERMINAL"] = device;
  const ProcessResult check = run_as_nobody(telward_check_binary(), env, {"--json"});
  const nlohmann::json document = nlohmann::json::parse(check.out);
  bool named = false;
  for (const auto& finding : document["findings"]) {
    if (finding["item"] != "TELWARD_TERMINAL") continue;
    named = true;
    EXPECT_EQ(finding["verdict"], "warn");
    EXPECT_NE(std::string(finding["detail"]).find("cannot be opened as a terminal: \"Permission denied\""),
              std::string::npos) << finding["detail"];
  }
  EXPECT_TRUE(named) << check.out;
}

// The checklist's screening time is the run's own holds summed, and those
// holds are exactly the ones a real run makes: its screen log names every
// hold ("pause N") and the alarm, in order, and they are those the check
// plays, with nothing missing however short. A clean caller and a caller
// banned on the list's one line.
TEST(CheckSetup, ScreeningTimeHoldsAreTheHoldsOfARealRun) {
  for (const bool banned : {false, true}) {
    SCOPED_TRACE(banned ? "banned" : "clean");
    BoardFixture board;
    board.write_list({"025551234"});
    if (!banned) board.write_caller_line("1 MARY JONES 2400 ANSI Y 1 60 NSW SYDNEY");
    auto env = board.environment();
    env["TELWARD_DELAY_SCALE"] = "0.2";
    const CheckReport report = check_setup_as_the_command(env);
    const Finding* time = find_item(report, "screening time");
    ASSERT_NE(time, nullptr);
    const CallerHolds holds = caller_holds(1, 0.2);
    EXPECT_EQ(time->data[banned ? "seconds_banned" : "seconds"].get<double>(),
              banned ? holds.banned_once : holds.clean);

    const std::string screen_log = board.root / "screen.log";
    env["TELWARD_SCREEN_LOG"] = screen_log;
    env["TELWARD_DELAY_SCALE"] = "0";  // a hold that waits nothing is logged all the same
    const ProcessResult run = run_process(telward_binary(), env);
    ASSERT_EQ(run.status, banned ? 1 : 0) << run.err;
    std::vector<std::string> events;
    for (const std::string& line : lines_of(read_file(screen_log)))
      if (line.rfind("@frame ", 0) == 0) events.push_back(line.substr(line.find(' ', 7) + 1));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), banned ? "exit 1" : "exit 0");
    events.pop_back();
    EXPECT_EQ(events, caller_hold_events(banned));
  }
}

// The run's host variables, valid and not, as the run takes them.
TEST(CheckSetup, HostVariablesAsTheRunTakesThem) {
  const struct {
    const char* variable;
    const char* value;
    Verdict verdict;
  } cases[] = {
      {"TELWARD_CONSOLE", "auto", Verdict::ok},   {"TELWARD_CONSOLE", "ansi", Verdict::ok},
      {"TELWARD_CONSOLE", "none", Verdict::ok},   {"TELWARD_CONSOLE", "ANSI", Verdict::warn},
      {"TELWARD_DELAY_SCALE", "0", Verdict::ok},  {"TELWARD_DELAY_SCALE", "1", Verdict::ok},
      {"TELWARD_DELAY_SCALE", "1.0", Verdict::ok}, {"TELWARD_DELAY_SCALE", ".5", Verdict::ok},
      {"TELWARD_DELAY_SCALE", "1x", Verdict::warn}, {"TELWARD_DELAY_SCALE", ".", Verdict::warn},
      {"TELWARD_DELAY_SCALE", "1e3", Verdict::warn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    BoardFixture board;
    auto env = board.environment();
    env[c.variable] = c.value;
    const CheckReport report = check_setup_as_the_command(env);
    EXPECT_EQ(find_item(report, c.variable)->verdict, c.verdict);
  }
  // The screening time follows the scale.
  BoardFixture board;
  auto env = board.environment();
  env["TELWARD_DELAY_SCALE"] = "0.5";
  const CheckReport half = check_setup_as_the_command(env);
  env["TELWARD_DELAY_SCALE"] = "1";
  const CheckReport full = check_setup_as_the_command(env);
  const Finding* time = find_item(half, "screening time");
  const Finding* full_time = find_item(full, "screening time");
  EXPECT_NE(time->detail.find("at scale 0.5"), std::string::npos) << time->detail;
  EXPECT_NEAR(time->data["seconds"].get<double>() * 2, full_time->data["seconds"].get<double>(), 1e-9);
  const PseudoTerminal terminal;
  env["TELWARD_TERMINAL"] = terminal.device;
  EXPECT_EQ(find_item(check_setup_as_the_command(env), "TELWARD_TERMINAL")->verdict, Verdict::ok);
}

// "LO = /bbs/logs" gives the value "= /bbs/logs", which names no folder:
// the run stops on it, and the check says so once, in the value's item,
// with how to write the line; the folder and its files are not reported
// again.
TEST(CheckSetup, AConfigValueWithItsSeparatorIsReportedOnceAndRightly) {
  const struct {
    const char* key;
    const char* between;  // what stands between the key and the folder
    const char* after;    // after the folder
    const char* said;
    std::vector<const char*> not_reported;
  } cases[] = {
      {"LO", " = ", "", "begins with \"=\"", {"log directory", "TELWARD.LOG"}},
      {"LO", "= ", "", "begins with a blank", {"log directory", "TELWARD.LOG"}},
      {"LO", "=", "  ", "ends in 2 blanks", {"log directory", "TELWARD.LOG"}},
      {"SM", " = ", "", "begins with \"=\"", {"message directory", "MESSAGE.CTL", "GTMSGS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + c.between + "<folder>" + c.after);
    BoardFixture board;
    const std::string key = c.key;
    const std::string log = key == "LO" ? "LO" + std::string(c.between) + board.log_dir + c.after : "LO=" + board.log_dir;
    const std::string messages =
        key == "SM" ? "SM" + std::string(c.between) + board.message_dir + c.after : "SM=" + board.message_dir;
    write_file(board.board_dir + "/gt.cnf", dos_lines({log, messages}));
    const CheckReport report = check_setup_as_the_command(board.environment());
    const Finding* value = find_item(report, "gt.cnf " + key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->verdict, Verdict::fail);
    EXPECT_NE(value->detail.find(c.said), std::string::npos) << value->detail;
    EXPECT_NE(value->detail.find("finds no such folder and stops"), std::string::npos) << value->detail;
    const std::string folder = key == "LO" ? board.log_dir : board.message_dir;
    if (*c.after == 0) {
      EXPECT_NE(value->advice.find("write the line as " + key + "=" + folder + ":"), std::string::npos) << value->advice;
    }
    for (const char* item : c.not_reported) EXPECT_EQ(find_item(report, item), nullptr) << item;
    std::size_t failed = 0;
    for (const Finding& finding : report.findings) failed += finding.verdict == Verdict::fail;
    EXPECT_EQ(failed, 1u) << "reported once";
  }
}

TEST(CheckSetup, NamesFoundInAnotherCaseAreShown) {
  BoardFixture board;
  std::rename((board.board_dir + "/gt.cnf").c_str(), (board.board_dir + "/GT.CNF").c_str());
  const CheckReport report = check_setup_as_the_command(board.environment());
  const Finding* finding = find_item(report, "gt.cnf");
  ASSERT_NE(finding, nullptr);
  EXPECT_EQ(finding->verdict, Verdict::ok);
  EXPECT_NE(finding->detail.find("(found as GT.CNF)"), std::string::npos) << finding->detail;
}

// A board file or folder in two spellings that differ only in case: the
// board's emulator tries the lower-case name first, the run the name as
// written, so each may read another file. A FAIL naming both and the one
// the run uses; one spelling is no finding at all.
TEST(CheckSetup, NamesInTwoSpellingsFailNamingBothAndTheOneTheRunUses) {
  const struct {
    const char* name;
    std::function<void(const BoardFixture&)> arrange;
    const char* item;
    std::string folder;  // below the board's root
    std::vector<std::string> names;
    const char* taken;
  } cases[] = {
      {"gtuser.bbs and GTUSER.BBS",
       [](const BoardFixture& b) { write_file(b.board_dir + "/GTUSER.BBS", read_file(b.board_dir + "/gtuser.bbs")); },
       "gtuser.bbs", "/board", {"GTUSER.BBS", "gtuser.bbs"}, "gtuser.bbs"},
      {"TELWARD.FON and telward.fon",
       [](const BoardFixture& b) { write_file(b.program_dir + "/telward.fon", ""); }, "TELWARD.FON", "/program",
       {"TELWARD.FON", "telward.fon"}, "TELWARD.FON"},
      {"the folder GTMSGS and gtmsgs",
       [](const BoardFixture& b) { make_directory(b.message_dir + "/gtmsgs"); }, "GTMSGS", "/msgs",
       {"GTMSGS", "gtmsgs"}, "GTMSGS"},
      {"one spelling only", [](const BoardFixture&) {}, "", "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    c.arrange(board);
    const CheckReport report = check_setup_as_the_command(board.environment());
    std::vector<const Finding*> twins;
    for (const Finding& finding : report.findings)
      if (finding.data.contains("spellings")) twins.push_back(&finding);
    if (c.names.empty()) {
      EXPECT_EQ(twins.size(), 0u);
      EXPECT_EQ(report.exit_status, 0);
      continue;
    }
    ASSERT_EQ(twins.size(), 1u);
    const Finding& finding = *twins.front();
    EXPECT_EQ(finding.item, c.item);
    EXPECT_EQ(finding.verdict, Verdict::fail);
    EXPECT_EQ(finding.data["spellings"], nlohmann::json(c.names));
    EXPECT_EQ(finding.data["taken"], c.taken);
    EXPECT_EQ(finding.data["spellings_folder"], board.root.path + c.folder);
    EXPECT_NE(finding.detail.find(c.names[0] + " and " + c.names[1] + " are all in " + board.root.path + c.folder),
              std::string::npos)
        << finding.detail;
    EXPECT_NE(finding.detail.find("the run uses " + std::string(c.taken)), std::string::npos) << finding.detail;
    EXPECT_NE(finding.advice.find("remove all but one"), std::string::npos) << finding.advice;
    EXPECT_EQ(report.exit_status, 1);
  }
}

TEST(CheckSetup, ChecklistLinesStayWithinTheWidth) {
  BoardFixture board;
  auto env = board.environment();
  env["GTPATH"] = board.root / std::string(150, 'd');
  const std::string text = render_text(check_setup_as_the_command(env), false);
  for (const std::string& line : lines_of(text)) EXPECT_LE(text_columns(line), checklist_width) << line;
}

// List lines and what the check says of each.
TEST(CheckList, FindingsPerLine) {
  const struct {
    std::string line;
    bool can_match;
    std::vector<std::string> reasons;
    std::optional<std::string> form;
  } cases[] = {
      {"025551234", true, {}, {}},
      {"025551234   ", true, {}, {}},
      {"(02) 555-1234", false, {"a blank inside it", "\"(\", \")\" and \"-\" inside it"}, "025551234"},
      {" 025551234", false, {"a leading blank"}, "025551234"},
      {"025551234 ; spammer", false, {"what looks like a comment after the number"}, "025551234"},
      {"025551234 spammer", false, {"what looks like a comment after the number"}, "025551234"},
      {std::string("025551234\0", 10), false, {"a NUL byte"}, "025551234"},
      {"02-555-1234", false, {"\"-\" inside it"}, "025551234"},
      {"555-CALL", false, {"\"-\" inside it"}, "555CALL"},
      {"()-", false, {"\"(\", \")\" and \"-\" inside it"}, std::nullopt},
      {"(02)5551234", false, {"\"(\" and \")\" inside it"}, "025551234"},
      {"0395550199\t", false, {"a tab"}, "0395550199"},
      {"\t0395550199", false, {"a tab"}, "0395550199"},
      {"025551234\tspammer", false, {"a tab", "what looks like a comment after the number"}, "025551234"},
      {"02555\x01" "1234", false, {"a control byte"}, "025551234"},
      {"0255CALL", true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown_cp437(c.line));
    const ListLineLook look = look_at_list_line(c.line);
    EXPECT_EQ(look.can_match, c.can_match);
    EXPECT_EQ(look.reasons, c.reasons);
    EXPECT_EQ(look.form, c.form);
    // Agreement with the run's rule: a line that can match matches its
    // number, and one that cannot does not match its own form.
    if (c.can_match) {
      EXPECT_TRUE(line_matches(c.line, look.number));
    }
    if (look.form) {
      EXPECT_FALSE(line_matches(c.line, *look.form));
    }
  }
}

// A hole in the ban fails in the checklist as in `list` (status 1); a line
// with letters is information only.
TEST(CheckList, HolesFailInTheChecklistAndInList) {
  const struct {
    const char* name;
    std::string line;
    bool hole;
  } cases[] = {
      {"formatted", "(02) 555-1234", true},
      {"tab after", "0395550199\t", true},
      {"tab inside", "03955\t50199", true},
      {"comment", "025551234 ; spammer", true},
      {"blank line", "", true},
      {"blanks only", "   ", true},
      {"control byte", "0395550199\x1B", true},
      {"letters", "0255CALL", false},
      {"plain", "0395550199", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_list({"0299990000", c.line});
    const CheckReport setup = check_setup_as_the_command(board.environment());
    EXPECT_EQ(find_item(setup, "TELWARD.FON")->verdict, c.hole ? Verdict::fail : Verdict::ok)
        << find_item(setup, "TELWARD.FON")->detail;
    EXPECT_EQ(setup.exit_status, c.hole ? 1 : 0);
    const CheckReport list = report_list(board.program_dir + "/TELWARD.FON");
    EXPECT_EQ(list.exit_status, c.hole ? 1 : 0);
    EXPECT_EQ(overall_verdict(list), c.hole ? Verdict::fail : Verdict::ok);
  }
  // The run lets through the caller that the tab line was meant to ban.
  BoardFixture board;
  UserRecordFields caller = john_smith();
  caller.phone = "0395550199";
  board.write_users({caller});
  board.write_list({"0395550199\t"});
  EXPECT_EQ(run_process(telward_binary(), board.environment()).status, 0);
  EXPECT_EQ(check_setup_as_the_command(board.environment()).exit_status, 1);
}

// --normalised mends the list in its own line endings and leaves out blank
// lines; what it writes is a list with nothing left to mend, which it
// writes again unchanged.
TEST(CheckProgram, NormalisedListRoundTrip) {
  for (const std::string ending : {"\n", "\r\n"}) {
    SCOPED_TRACE(ending == "\n" ? "LF" : "CR LF");
    BoardFixture board;
    const auto list_of = [&](const std::vector<std::string>& lines) {
      std::string text;
      for (const std::string& line : lines) text += line + ending;
      return text;
    };
    const std::string list = board.program_dir + "/TELWARD.FON";
    write_file(list, list_of({"(02) 555-1234", "", "0299990000", "   ", "0395550199\t", "0255CALL"}));
    const ProcessResult first = run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, list_of({"025551234", "0299990000", "0395550199", "0255CALL"}));
    write_file(list, first.out);
    EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"list"}).status, 0);
    const ProcessResult second = run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
    // A last line without an ending stays without one.
    write_file(list, "0299990000" + ending + "(02) 555-1234");
    EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised"}).out,
              "0299990000" + ending + "025551234");
  }
}

TEST(CheckList, BlankRepeatedAndUnusualLinesAndEndings) {
  ScratchDir dir;
  write_file(dir / "list", std::string("025551234\r\n\r\n   \r\n025551234  \n02\t5551\r0255CALL"));
  const ListCheck check = check_list(dir / "list");
  EXPECT_EQ(check.lines, 6u);
  EXPECT_EQ(check.can_match, 5u);  // not the line with a tab
  EXPECT_EQ(check.endings.cr_lf, 3u);
  EXPECT_EQ(check.endings.lf, 1u);
  EXPECT_EQ(check.endings.cr, 1u);
  EXPECT_TRUE(check.endings.last_line_unended);
  std::vector<std::pair<std::uint64_t, ListFindingKind>> seen;
  for (const ListFinding& f : check.findings) seen.emplace_back(f.line, f.kind);
  const std::vector<std::pair<std::uint64_t, ListFindingKind>> expected{
      {2, ListFindingKind::blank}, {3, ListFindingKind::blank}, {4, ListFindingKind::repeats},
      {5, ListFindingKind::never_matches}, {6, ListFindingKind::unusual_bytes}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(check.findings[2].earlier_line, 1u);
  EXPECT_EQ(check.findings[2].text, "025551234  ");
  EXPECT_EQ(list_mistakes(check), 4u);
  EXPECT_EQ(list_holes(check), 3u);
  EXPECT_EQ(report_list(dir / "list").exit_status, 1);
}

// Repeats found by their numbers' keys (digits and "+", up to 16 bytes) and,
// for other numbers, by their texts: each names the first line of its
// number, wherever the lines lie in the reader's blocks.
TEST(CheckList, RepeatsOfEveryKindNameTheirFirstLine) {
  std::vector<std::string> lines = {"0255", "+6125551234", "0255  ", "555CALL", "12345678901234567", "0255",
                                    "555CALL", "12345678901234567  ", "1234567890123456", "1234567890123456",
                                    "+6125551234x", "02550", "0255 0"};
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> repeats_expected = {
      {3, 1}, {6, 1}, {7, 4}, {8, 5}, {10, 9}};
  for (const std::size_t filler : {std::size_t{0}, std::size_t{70000}}) {
    std::vector<std::string> list;  // distinct numbers, so that the lines above lie past a block
    for (std::size_t i = 0; i < filler / 12; ++i) list.push_back("02" + std::to_string(10000000 + i));
    list.insert(list.end(), lines.begin(), lines.end());
    ScratchDir dir;
    write_file(dir / "list", dos_lines(list));
    const ListCheck check = check_list(dir / "list");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> repeats;
    for (const ListFinding& f : check.findings)
      if (f.kind == ListFindingKind::repeats) {
        repeats.emplace_back(f.line - filler / 12, f.earlier_line - filler / 12);
        EXPECT_EQ(f.text, list[f.line - 1]) << "line " << f.line;
      }
    EXPECT_EQ(repeats, repeats_expected) << filler;
  }
}

// Repeats on random lists of many lines (numbers of 1 to 20 digits and
// "+", some with trailing blanks, some with letters), against a plain
// A list whose one line is 2 GiB (a sparse file: NUL bytes, then a number)
// and a 2 GiB gt.cnf: the check reads them through the run's reader and ends
// in its time with the same small memory, naming the NUL line.
TEST(CheckList, ATwoGibiByteLineCostsNoMemory) {
  for (const char* file : {"program/TELWARD.FON", "board/gt.cnf"}) {
    BoardFixture board;
    const std::string path = board.root / file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(std::uint64_t{2} << 30)), 0);
    const std::string tail = "\r\n025551234\r\n";
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), (off_t{2} << 30) - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
    const bool list = std::string_view(file).ends_with(".FON");
    const ProcessResult check = run_process(telward_check_binary(), board.environment(), 60,
                                            list ? std::vector<std::string>{"list"} : std::vector<std::string>{});
    EXPECT_EQ(check.status, 1) << file << check.out << check.err;
    // A few MiB; under the address sanitizer its shadow memory comes on top
    // (about 48 MiB), still far below a 2 GiB line copied.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(check.peak_kib, 128 * 1024) << file << ": " << check.seconds << " s";
#else
    EXPECT_LE(check.peak_kib, 32 * 1024) << file << ": " << check.seconds << " s";
#endif
    if (list) {
      EXPECT_NE(check.out.find("line 1"), std::string::npos) << check.out;
      EXPECT_NE(check.out.find("can never match"), std::string::npos) << check.out;
    }
    ::unlink(path.c_str());
  }
}

// record of the first line of each number.
TEST(CheckList, RepeatsAgreeWithAPlainRecordOnRandomLists) {
  std::mt19937 random(1994);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> pool;
    const std::size_t distinct = 50 + random() % 3000;
    while (pool.size() < distinct) {
      std::string number = random() % 10 == 0 ? "+" : "";
      const std::size_t digits = 1 + random() % 20;
      for (std::size_t i = 0; i < digits; ++i) number += static_cast<char>('0' + random() % 10);
      if (random() % 20 == 0) number += "CALL";
      pool.push_back(number);
    }
    std::vector<std::string> list;
    std::map<std::string, std::uint64_t> first;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    for (std::size_t i = 0; i < 20000; ++i) {
      const std::string& number = pool[random() % pool.size()];
      list.push_back(number + std::string(random() % 3, ' '));
      const auto [at, fresh] = first.emplace(number, i + 1);
      if (!fresh) expected.emplace_back(i + 1, at->second);
    }
    ScratchDir dir;
    write_file(dir / "list", dos_lines(list));
    const ListCheck check = check_list(dir / "list");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> repeats;
    for (const ListFinding& f : check.findings)
      if (f.kind == ListFindingKind::repeats) repeats.emplace_back(f.line, f.earlier_line);
    ASSERT_EQ(repeats, expected) << "round " << round;
  }
}

// The endings counted from the chunk masks against a count byte by byte, on
// random texts of CR, LF and other bytes.
TEST(CheckList, EndingsCountedFromTheMasksAgreeWithACountByteByByte) {
  std::mt19937 random(21);
  for (int round = 0; round < 30; ++round) {
    std::string text(random() % 200000, 'x');
    for (char& byte : text) byte = "\r\n0 "[random() % 4];
    LineEndings plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') ++plain.cr_lf;
      else if (text[i] == '\n') ++plain.lf;
      else if (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n')) ++plain.cr;
    }
    ScratchDir dir;
    write_file(dir / "list", text);
    const ListCheck check = check_list(dir / "list");
    EXPECT_EQ(check.endings.cr_lf, plain.cr_lf) << round;
    EXPECT_EQ(check.endings.cr, plain.cr) << round;
    EXPECT_EQ(check.endings.lf, plain.lf) << round;
  }
}

TEST(CheckList, NormalisedListReplacesOnlyFixableLines) {
  ScratchDir dir;
  write_file(dir / "list", dos_lines({"(02) 555-1234", "0299990000", "025551234 # old", "()"}));
  std::string out;
  normalised_list(dir / "list", [&](std::string_view line, std::string_view ending) { (out += line) += ending; });
  EXPECT_EQ(out, dos_lines({"025551234", "0299990000", "025551234", "()"}));
}

// Lines longer than the reader keeps (32,767 bytes): one whose rest is all
// blanks can match and is written as the reader keeps it; one whose rest is
// not can never match and has no form, so it is left out (cut, it would
// match where it never did), even when all that was kept is blanks.
TEST(CheckList, NormalisedListLeavesOutLongLinesThatCanNeverMatch) {
  const std::string kept_blanks(32767 - 9, ' ');
  const struct {
    const char* what;
    std::string line;
    std::string written;  // "" when left out
  } cases[] = {
      {"rest blank", "025551234" + kept_blanks + std::string(9000, ' '), "025551234" + kept_blanks},
      {"rest not blank", "025551234" + kept_blanks + std::string(9000, ' ') + "x", ""},
      {"blanks, then a byte", std::string(40000, ' ') + "#", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir / "list", dos_lines({"0299990000", c.line, "0288880000"}));
    std::string out;
    normalised_list(dir / "list", [&](std::string_view line, std::string_view ending) { (out += line) += ending; });
    const std::vector<std::string> expected =
        c.written.empty() ? std::vector<std::string>{"0299990000", "0288880000"}
                          : std::vector<std::string>{"0299990000", c.written, "0288880000"};
    EXPECT_EQ(out, dos_lines(expected));
    const ListCheck check = check_list(dir / "list");
    EXPECT_EQ(check.can_match, c.written.empty() ? 2u : 3u);
  }
}

// The dry run and the run itself on the same boards: the same verdict and
// the same matching lines (the run's log names each line that matched).
TEST(CheckDryRun, AgreesWithTheRun) {
  const std::vector<std::vector<std::string>> lists = {
      {"0299990000", "025551234"},
      {"025551234", "025551234  ", "(02) 555-1234"},
      {"0299990000", ""},
      {" 025551234", "02555123"},
  };
  const std::vector<std::string> callers = {"1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY",
                                            "1 NO BODY 2400 ANSI Y 1 60 NSW SYDNEY"};
  for (const auto& list : lists)
    for (const auto& caller : callers) {
      SCOPED_TRACE(caller + " / " + dos_lines(list));
      BoardFixture board;
      board.write_list(list);
      board.write_caller_line(caller);
      const CheckReport dry = dry_run_caller(board.program_dir, board.board_dir);
      std::vector<std::string> dry_lines;
      for (const auto& match : dry.data["numbers"][0]["matches"]) dry_lines.push_back(match["text"]);
      const ProcessResult run = run_process(telward_binary(), board.environment());
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
      std::vector<std::string> run_lines;
      for (const std::string& line : lines_of(read_file(board.log_path()), "\r\n"))
        if (line.starts_with(" BANNED No : ")) run_lines.push_back(line.substr(13));
      EXPECT_EQ(dry.exit_status, run.status);
      EXPECT_EQ(dry_lines, run_lines);
    }
}

TEST(CheckDryRun, NumbersAreNormalisedAsTheRunDoes) {
  BoardFixture board;
  const CheckReport report = dry_run_numbers(board.program_dir, {"(02) 555-1234", "02 9999 0000", "123"});
  EXPECT_EQ(report.exit_status, 1);
  ASSERT_EQ(report.data["numbers"].size(), 3u);
  EXPECT_EQ(report.data["numbers"][0]["number"], "025551234");
  EXPECT_EQ(report.data["numbers"][0]["matches"][0]["line"], 2);
  EXPECT_EQ(report.data["numbers"][1]["banned"], true);
  EXPECT_EQ(report.data["numbers"][2]["banned"], false);
  EXPECT_EQ(dry_run_numbers(board.program_dir, {"123"}).exit_status, 0);
}

std::vector<std::string> log_entry(const std::string& date, const std::string& time, const std::string& name,
                                   const std::string& banned) {
  const std::string date_line = " " + date + " At " + time;
  return {"", date_line, " " + std::string(date_line.size() - 1, '\xC4'), "", " User      : " + name,
          " Address   : , ", " First On  : // at ", " Caller No : ", " Max Calls : ", " Birthday  : //",
          " Phone No  : " + banned, " BANNED No : " + banned, "", " " + std::string(78, '\xC4')};
}

TEST(CheckLog, SummaryPerNumberWithADamagedEntry) {
  ScratchDir dir;
  std::vector<std::string> lines = {" " + std::string(78, '\xC4'), " \xC4\xC4 TELWARD v1.01\xE1 " + std::string(46, '\xC4') + " 01/03/1994 \xC4\xC4"};
  const auto add = [&](std::vector<std::string> entry) { lines.insert(lines.end(), entry.begin(), entry.end()); };
  add(log_entry("Tuesday, 1st March 1994", "10:00:00", "JOHN SMITH", "025551234"));
  add(log_entry("Friday, 25th March 1994", "09:30:00", "MARY JONES", "0299990000"));
  std::vector<std::string> broken = log_entry("Friday, 25th March 1994", "09:31:00", "X", "0299990000");
  broken.resize(7);  // cut after the address line: its date line is line 32
  add(broken);
  add(log_entry("Saturday, 2nd April 1994", "18:00:00", "JON SMYTHE", "025551234"));
  write_file(dir / "TELWARD.LOG", dos_lines(lines));

  const CheckReport report = summarise_log(dir / "TELWARD.LOG", std::nullopt);
  EXPECT_EQ(report.data["total"], 3);
  EXPECT_EQ(report.data["damaged_lines"], nlohmann::json::array({32}));
  ASSERT_GE(report.findings.size(), 2u);
  // The most recently seen number first.
  EXPECT_EQ(report.findings[0].data["number"], "025551234");
  EXPECT_EQ(report.findings[0].data["hits"], 2);
  EXPECT_EQ(report.findings[0].data["callers"], nlohmann::json::array({"JOHN SMITH", "JON SMYTHE"}));
  EXPECT_EQ(report.findings[0].data["first_seen"], "Tuesday, 1st March 1994 10:00:00");
  EXPECT_EQ(report.findings[0].data["last_seen"], "Saturday, 2nd April 1994 18:00:00");
  EXPECT_EQ(report.findings[1].data["number"], "0299990000");

  const CheckReport since = summarise_log(dir / "TELWARD.LOG", 19940325);
  EXPECT_EQ(since.data["total"], 2);
  EXPECT_EQ(since.findings[0].data["hits"], 1);
}

// Before the first run there is no log: the log command says so, as the
// checklist does, and passes.
TEST(CheckLog, NoLogBeforeTheFirstRun) {
  BoardFixture board;
  ASSERT_FALSE(path_exists(board.log_path()));
  const ProcessResult log = run_process(telward_check_binary(), board.environment(), 60, {"log"});
  EXPECT_EQ(log.status, 0) << log.err;
  EXPECT_NE(log.out.find("not there yet"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("no incidents yet"), std::string::npos) << log.out;
  // The same log named as FILE must be there: a name the sysop gives that
  // is not there is a mistake, not a board before its first run.
  const ProcessResult named =
      run_process(telward_check_binary(), board.environment(), 60, {"log", board.log_path()});
  EXPECT_EQ(named.status, 1) << named.out;
  EXPECT_NE(named.out.find("cannot be read: \"File not found\""), std::string::npos) << named.out;
  // A log without entries, and one whose entries are all before --since.
  run_process(telward_binary(), board.environment());
  const CheckReport all = summarise_log(board.log_path(), std::nullopt);
  EXPECT_EQ(all.text.back(), "1 incident of 1 banned number");
  const CheckReport later = summarise_log(board.log_path(), 99991231);
  EXPECT_EQ(later.text.back(), "no incidents on or after 9999-12-31");
  EXPECT_EQ(later.exit_status, 0);
}

TEST(CheckDryRun, ANameTypedInUtf8FindsItsCodePage437Record) {
  BoardFixture board;
  UserRecordFields jose = john_smith();
  jose.name = "JOS\x90 D\x9ARR";  // É and Ü in code page 437
  board.write_users({jose});
  const CheckReport report = dry_run_user(board.program_dir, board.board_dir, "JOS\u00C9 D\u00DCRR");
  EXPECT_EQ(report.data["caller"], "JOS\u00C9 D\u00DCRR");
  EXPECT_EQ(report.findings.front().verdict, Verdict::ok) << report.findings.front().detail;
  EXPECT_EQ(report.exit_status, 1);
  EXPECT_EQ(typed_as_cp437("\xFFraw"), "\xFFraw");
  EXPECT_EQ(typed_as_cp437("\u4E2D"), "\u4E2D");
}

TEST(CheckText, WrapsAtBlanksAndBreaksLongWords) {
  EXPECT_EQ(wrap_text("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(wrap_text("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(wrap_text("\"a  b\"", 10), (std::vector<std::string>{"\"a  b\""}));
  EXPECT_EQ(wrap_text("", 10), (std::vector<std::string>{""}));
  EXPECT_EQ(wrap_text("\u2500\u2500\u2500 x", 3), (std::vector<std::string>{"\u2500\u2500\u2500", "x"}));
  EXPECT_EQ(cut_to_columns("\u2500\u2500\u2500\u2500\u2500\u2500", 5), "\u2500\u2500...");
  EXPECT_EQ(cut_to_columns("abcde", 5), "abcde");
}

// Wrapping counts each byte once: a name of several MiB in one word, or in
// many, is wrapped at once (a quadratic wrap took minutes).
TEST(CheckText, WrappingAHugeTextIsLinear) {
  const std::size_t size = std::size_t{8} << 20;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> word = wrap_text(std::string(size, 'x'), 72);
  std::string words;
  for (std::size_t i = 0; i < size / 4; ++i) words += "abc ";
  const std::vector<std::string> many = wrap_text(words, 72);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  EXPECT_EQ(word.size(), (size + 71) / 72);
  EXPECT_EQ(word.front().size(), 72u);
  for (const std::string& line : many) EXPECT_LE(line.size(), 72u);
  EXPECT_EQ(many.size(), size / 4 / 18 + 1);  // 18 words a line, and the empty word after the last blank
}

TEST(CheckShownText, ControlBytesAreEscapedAndCp437IsShown) {
  EXPECT_EQ(shown_cp437("A\x1B[2J\x07\x7F"), "A\\x1B[2J\\x07\\x7F");
  EXPECT_EQ(shown_cp437("\xC4\xE1"), "\u2500\u00DF");
  EXPECT_EQ(shown_host_text("/bbs/jos\xC3\xA9\x1B\xFF\xC2\x9B"), "/bbs/jos\u00E9\\x1B\\xFF\\xC2\\x9B");
}

TEST(CheckProgram, HostileBytesNeverReachTheTerminal) {
  BoardFixture board;
  board.write_caller_line("1 \x1B]0;pwned\x07 \x1B[2J\x9B 2400 ANSI Y 1 60 NSW SYDNEY");
  UserRecordFields hostile = john_smith();
  hostile.name = "\x1B]0;pwned\x07 \x1B[2J\x9B";
  hostile.phone = "\x1B[31m";
  board.write_users({hostile});
  board.write_list({"\x1B[31m", "\x1B[5m 1", std::string(3000, '\x1B')});
  const std::vector<std::vector<std::string>> commands = {{}, {"list"}, {"caller"}, {"log"}, {"--json"}, {"caller", "--json"}};
  run_process(telward_binary(), board.environment());
  for (const auto& arguments : commands) {
    const ProcessResult run = run_process(telward_check_binary(), board.environment(), 60, arguments);
    SCOPED_TRACE(arguments.empty() ? "setup" : arguments[0]);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    for (const char c : run.out) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 || byte == '\n') << int(byte);
      if (byte < 0x20 && byte != '\n') break;
    }
  }
}

TEST(CheckProgram, JsonReadsBackWithTheSameStatus) {
  BoardFixture board;
  board.write_list({"025551234", "(02) 555-1234"});
  const std::vector<std::vector<std::string>> commands = {
      {"setup"}, {"list"}, {"number", "(02) 555-1234"}, {"user", "MARY JONES"}, {"caller"}, {"log"}};
  run_process(telward_binary(), board.environment());
  for (auto arguments : commands) {
    SCOPED_TRACE(arguments[0]);
    const ProcessResult text = run_process(telward_check_binary(), board.environment(), 60, arguments);
    arguments.push_back("--json");
    const ProcessResult json = run_process(telward_check_binary(), board.environment(), 60, arguments);
    EXPECT_EQ(json.status, text.status) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["program"], "telward-check");
    EXPECT_EQ(document["version"], TELWARD_PROJECT_VERSION);
    EXPECT_EQ(document["command"], arguments[0]);
    EXPECT_EQ(document["exit_status"], json.status);
    for (const auto& finding : document["findings"]) {
      const std::string verdict = finding["verdict"];
      EXPECT_TRUE(verdict == "ok" || verdict == "warn" || verdict == "fail") << verdict;
    }
  }
}

TEST(CheckProgram, UsageErrorsHelpAndVersion) {
  BoardFixture board;
  EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"frobnicate"}).status, 2);
  EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"log", "--since", "1994-3-1"}).status, 2);
  EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"number"}).status, 2);
  // The usage error quotes the argument with its control bytes escaped.
  const ProcessResult hostile = run_process(telward_check_binary(), board.environment(), 60, {"--x\x1b[31m\x9b"});
  EXPECT_EQ(hostile.status, 2);
  EXPECT_EQ(hostile.err.find('\x1b'), std::string::npos) << hostile.err;
  EXPECT_EQ(hostile.err.find('\x9b'), std::string::npos) << hostile.err;
  EXPECT_NE(hostile.err.find("--x\\x1B[31m\\x9B"), std::string::npos) << hostile.err;
  const ProcessResult help = run_process(telward_check_binary(), board.environment(), 60, {"list", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--normalised"), std::string::npos);
  const ProcessResult version = run_process(telward_check_binary(), board.environment(), 60, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find(TELWARD_PROJECT_VERSION), std::string::npos);
}

TEST(CheckProgram, NormalisedListGoesOutAsItsBytes) {
  BoardFixture board;
  board.write_list({"(02) 555-1234", "\xC4 odd", "0299990000"});
  const ProcessResult run = run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dos_lines({"025551234", "\xC4odd", "0299990000"}));  // bytes, not UTF-8
  // With --json, the same lines in a JSON document (check_options_test.cpp).
}

// Output that cannot be written fails the program: status 2 and a line
// on standard error, on a full disk and into a pipe nobody reads.
TEST(CheckProgram, OutputThatCannotBeWrittenFails) {
  BoardFixture board;
  const std::vector<std::vector<std::string>> commands = {{}, {"list"}, {"list", "--normalised"}, {"log"},
                                                          {"--help"}, {"--version"}};
  for (const auto& arguments : commands) {
    SCOPED_TRACE(arguments.empty() ? "setup" : arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    std::vector<std::string> shell{"-c", "\"$0\" \"$@\" > /dev/full", telward_check_binary()};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    const ProcessResult full = run_process("/bin/sh", board.environment(), 60, shell);
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("telward-check: standard output cannot be written: \"No space left on device\""),
              std::string::npos) << full.err;

    // The pipe's reading end is closed before the program starts.
    Pipe pipe;
    pipe.close_read_end();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe.write_end, 1);
    const std::string err_path = board.root / "err";
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = start_process(telward_check_binary(), board.environment(), &actions, arguments);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GE(pid, 0);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
    EXPECT_EQ(WEXITSTATUS(wait_status), 2);
    EXPECT_NE(read_file(err_path).find("\"Broken pipe\""), std::string::npos) << read_file(err_path);
  }
}

TEST(CheckText, ColourOnlyOnTheVerdict) {
  CheckReport report;
  add_finding(report, Verdict::fail, "item", "detail", "advice");
  add_finding(report, Verdict::ok, "other", "fine");
  const std::string plain = render_text(report, false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  const std::string coloured = render_text(report, true);
  EXPECT_NE(coloured.find("\x1b[1;31mFAIL\x1b[0m  item"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[32mok  \x1b[0m  other"), std::string::npos) << coloured;
}

// A terminal narrower than the checklist gets lines that fit it; none is
// narrower than the item column and some text, nor wider than the checklist.
TEST(CheckText, LinesFitTheWidthAsked) {
  CheckReport report;
  add_finding(report, Verdict::fail, "TELWARD.FON",
              "/a/rather/long/folder/name/of/the/program/directory/TELWARD.FON: 5 lines, 4 can match; 1 line can "
              "never match or is blank",
              "a banned caller passes such a line: run telward-check list to see each, and mend or remove it");
  add_finding(report, Verdict::ok, "an item far wider than its column of the checklist", "fine");
  const struct {
    std::size_t asked;
    std::size_t widest;
  } widths[] = {{checklist_width, checklist_width}, {80, 80}, {72, 72}, {20, narrowest_checklist_width},
                {400, checklist_width}};
  for (const auto& w : widths) {
    SCOPED_TRACE("width " + std::to_string(w.asked));
    const std::string text = render_text(report, false, w.asked);
    std::size_t widest = 0;
    for (const std::string& line : lines_of(text)) widest = std::max(widest, line.size());
    EXPECT_LE(widest, w.widest) << text;
    EXPECT_GT(widest, w.widest - 12) << text;  // wrapped near the width, not far inside it
    EXPECT_NE(joined_lines(text).find(
                  "-> a banned caller passes such a line: run telward-check list to see each, and mend or remove it"),
              std::string::npos)
        << text;
  }
}

// The check writes nothing: every file of the board is as it was.
TEST(CheckProgram, WritesNothing) {
  BoardFixture board;
  std::remove(board.control_path().c_str());
  const auto snapshot = [&] {
    std::string all;
    for (const auto& path : {board.control_path(), board.log_path(), board.report_path(), board.program_dir + "/TELWARD.FON",
                             board.board_dir + "/_user.ctl"})
      all += (path_exists(path) ? "1" : "0") + read_file(path);
    return all;
  };
  const std::string before = snapshot();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"list"}, {"caller"}, {"number", "1"}, {"list", "--normalised"}})
    run_process(telward_check_binary(), board.environment(), 60, arguments);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace telward
