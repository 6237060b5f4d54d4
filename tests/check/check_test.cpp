// telward-check on scratch boards: the checklist item by item, the list
// findings, the dry run against the run's own verdict, the log summary,
// hostile bytes, and the JSON document read back.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "check/commands.h"
#include "check/findings.h"
#include "check/list_check.h"
#include "check/setup_check.h"
#include "check/shown_text.h"
#include "screening/screening.h"
#include "support/board_fixture.h"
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

const Finding* find_item(const CheckReport& report, std::string_view item) {
  for (const Finding& finding : report.findings)
    if (finding.item == item) return &finding;
  return nullptr;
}

// The checklist on a board that is right throughout: nothing fails, and
// every item a run depends on is there.
TEST(CheckSetup, ACorrectBoardPasses) {
  BoardFixture board;
  const CheckReport report = check_setup(host_for(board.environment()));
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
      {"list mistakes", [](const BoardFixture& b, Env&) { b.write_list({"025551234", "(02) 555-1234", ""}); },
       "TELWARD.FON", Verdict::warn, "2 lines need a look"},
      {"log a directory", [](const BoardFixture& b, Env&) { make_directory(b.log_path()); }, "TELWARD.LOG", Verdict::fail,
       "is a directory"},
      {"reports left over",
       [](const BoardFixture& b, Env&) { write_file(b.report_path(), dos_lines(std::vector<std::string>(36, "r"))); },
       "TELWARD.DUP", Verdict::warn, "2 reports"},
      {"long hold", [](const BoardFixture& b, Env&) { b.write_list(std::vector<std::string>(100, "0211112222")); },
       "screening time", Verdict::warn, "124.8 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    Env env = board.environment();
    env.erase("TELWARD_CONSOLE");
    env.erase("TELWARD_DELAY_SCALE");
    c.spoil(board, env);
    const CheckReport report = check_setup(host_for(env));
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

// Directories the run writes into, looked at as the user who runs the
// check: a board owned by root, checked as "nobody".
TEST(CheckSetup, DirectoriesThatThisUserCannotWriteFail) {
  if (::geteuid() != 0 || !path_exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  BoardFixture board;
  for (const std::string& dir : {board.root.path, board.program_dir, board.board_dir, board.log_dir, board.message_dir,
                                 board.message_dir + "/GTMSGS"})
    ::chmod(dir.c_str(), 0755);
  auto env = board.environment();
  const ProcessResult as_nobody =
      run_process("/usr/bin/setpriv", env, 60,
                  {"--reuid=65534", "--regid=65534", "--clear-groups", telward_check_binary(), "--json"});
  ASSERT_EQ(as_nobody.status, 1) << as_nobody.err;
  const nlohmann::json document = nlohmann::json::parse(as_nobody.out);
  std::map<std::string, std::string> verdicts;
  for (const auto& finding : document["findings"]) verdicts[finding["item"]] = finding["verdict"];
  for (const char* item : {"program directory", "log directory", "message directory", "GTMSGS"})
    EXPECT_EQ(verdicts[item], "fail") << item;
  EXPECT_EQ(verdicts["TELWARD.FON"], "ok");
  // The same board checked as its owner passes.
  EXPECT_EQ(check_setup(host_for(env)).exit_status, 0);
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
    const CheckReport report = check_setup(host_for(env));
    EXPECT_EQ(find_item(report, c.variable)->verdict, c.verdict);
  }
  // The screening time follows the scale: two lines at 0.5 hold a caller 1.2 s.
  BoardFixture board;
  auto env = board.environment();
  env["TELWARD_DELAY_SCALE"] = "0.5";
  EXPECT_NE(find_item(check_setup(host_for(env)), "screening time")->detail.find("1.2 s per caller at scale 0.5"),
            std::string::npos);
  const PseudoTerminal terminal;
  env["TELWARD_TERMINAL"] = terminal.device;
  EXPECT_EQ(find_item(check_setup(host_for(env)), "TELWARD_TERMINAL")->verdict, Verdict::ok);
}

TEST(CheckSetup, NamesFoundInAnotherCaseAreShown) {
  BoardFixture board;
  std::rename((board.board_dir + "/gt.cnf").c_str(), (board.board_dir + "/GT.CNF").c_str());
  const CheckReport report = check_setup(host_for(board.environment()));
  const Finding* finding = find_item(report, "gt.cnf");
  ASSERT_NE(finding, nullptr);
  EXPECT_EQ(finding->verdict, Verdict::ok);
  EXPECT_NE(finding->detail.find("(found as GT.CNF)"), std::string::npos) << finding->detail;
}

TEST(CheckSetup, ChecklistLinesStayWithinTheWidth) {
  BoardFixture board;
  auto env = board.environment();
  env["GTPATH"] = board.root / std::string(150, 'd');
  const std::string text = render_text(check_setup(host_for(env)), false);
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

TEST(CheckList, BlankRepeatedAndUnusualLinesAndEndings) {
  ScratchDir dir;
  write_file(dir / "list", std::string("025551234\r\n\r\n   \r\n025551234  \n02\t5551\r0255CALL"));
  const ListCheck check = check_list(dir / "list");
  EXPECT_EQ(check.lines, 6u);
  EXPECT_EQ(check.can_match, 6u);
  EXPECT_EQ(check.endings.cr_lf, 3u);
  EXPECT_EQ(check.endings.lf, 1u);
  EXPECT_EQ(check.endings.cr, 1u);
  EXPECT_TRUE(check.endings.last_line_unended);
  std::vector<std::pair<std::uint64_t, ListFindingKind>> seen;
  for (const ListFinding& f : check.findings) seen.emplace_back(f.line, f.kind);
  const std::vector<std::pair<std::uint64_t, ListFindingKind>> expected{
      {2, ListFindingKind::blank}, {3, ListFindingKind::blank}, {4, ListFindingKind::repeats},
      {5, ListFindingKind::unusual_bytes}, {6, ListFindingKind::unusual_bytes}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(check.findings[2].earlier_line, 1u);
  EXPECT_EQ(check.findings[2].text, "025551234  ");
  EXPECT_EQ(list_mistakes(check), 3u);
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
  normalised_list(dir / "list", [&](std::string_view line) { out += line; });
  EXPECT_EQ(out, dos_lines({"025551234", "0299990000", "025551234", "()"}));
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
    EXPECT_EQ(document["version"], "1.1.0");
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
  const ProcessResult help = run_process(telward_check_binary(), board.environment(), 60, {"list", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--normalised"), std::string::npos);
  const ProcessResult version = run_process(telward_check_binary(), board.environment(), 60, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("1.1.0"), std::string::npos);
}

TEST(CheckProgram, NormalisedListGoesOutAsItsBytes) {
  BoardFixture board;
  board.write_list({"(02) 555-1234", "\xC4 odd", "0299990000"});
  const ProcessResult run = run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dos_lines({"025551234", "\xC4odd", "0299990000"}));  // bytes, not UTF-8
  EXPECT_EQ(run_process(telward_check_binary(), board.environment(), 60, {"list", "--normalised", "--json"}).status, 2);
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
