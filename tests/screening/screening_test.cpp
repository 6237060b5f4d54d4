// The match rule of the banned-number list, and the screening loop seen
// through a recording stand-in for the run's screens.
#include "screening/screening.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/incident.h"
#include "support/stop_capture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::ScratchDir;

TEST(LineMatches, ComparesTheLineAsReadWithTheNormalisedNumber) {
  const struct {
    std::string line;
    std::string number;
    bool expected;
  } cases[] = {
      {"025551234", "025551234", true},
      {"025551234   ", "025551234", true},      // trailing blanks allowed
      {" 025551234", "025551234", false},       // a leading blank spoils it
      {"  025551234  ", "025551234", false},
      {"025551234 banned 1994", "025551234", false},  // a comment after the number
      {"025551234\t", "025551234", false},      // only 0x20 counts as a blank
      {"(02) 555-1234", "025551234", false},    // list lines are not normalised
      {"02 5551234", "025551234", false},
      {"555", "5551234", false},                // no prefix match either way
      {"55512349", "5551234", false},
      {"5551234 9", "5551234", false},
      {"555CALL", "555CALL", true},
      {"555call", "555CALL", false},            // case counts
      {"", "", true},                           // an empty number: empty and blank lines only
      {"    ", "", true},
      {"0", "", false},
      {"", "025551234", false},
      {"   ", "025551234", false},
      {" ", " ", true},                         // the line equals the number as it stands
      {"  5", " ", true},                       // n counts without the leading blanks too
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_matches(c.line, c.number), c.expected) << "line [" << c.line << "] number [" << c.number << "]";
}

// The rule as it reads, for comparing the loop's word-at-a-time form with.
bool line_matches_as_written(std::string_view line, std::string_view number) {
  if (line == number) return true;
  std::string_view trimmed = line;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  return line.substr(0, trimmed.size()) == number;
}

TEST(NumberMatch, AgreesWithTheRuleForNumbersOfEveryLengthAndAnyByteThatDiffers) {
  // Numbers of 0 to 24 bytes (one, two and three words and what lies
  // between); lines that equal the number, differ from it in one byte at
  // every position, are a byte short, or run on with blanks or a digit.
  // Each line is cut from a longer buffer, so that a compare that ran past
  // the line's end would see the bytes after it: the number's own, which
  // the first-word test of matches(LineView) reads for a short line.
  for (std::size_t size = 0; size <= 24; ++size) {
    std::string number;
    for (std::size_t i = 0; i < size; ++i) number.push_back(static_cast<char>('0' + (i * 7 + size) % 10));
    const NumberMatch match(number);
    std::vector<std::string> lines = {number, number + " ", number + "  ", number + "5", " " + number,
                                      number.substr(0, size > 0 ? size - 1 : 0)};
    for (std::size_t i = 0; i < size; ++i) {
      std::string changed = number;
      changed[i] = static_cast<char>(changed[i] ^ 0x40);
      lines.push_back(changed);
      lines.push_back(changed + " ");
    }
    // One line a file, each followed by the number's own bytes, so that a
    // compare that ran past a short line's end would see them.
    ScratchDir dir;
    std::string content;
    for (const std::string& line : lines) content += line + "\n" + number + "x\n";
    support::write_file(dir / "TELWARD.FON", content);
    LineReader reader(dir.path + "\\TELWARD.FON");
    std::size_t index = 0;
    reader.for_each([&](const LineView& view) {
      if (index++ % 2 == 1) return;  // the filler after each line
      const std::string_view line = view.text();
      const bool expected = line_matches_as_written(line, number);
      EXPECT_EQ(match.matches(line), expected) << "line [" << line << "] number [" << number << "]";
      EXPECT_EQ(match.matches(view), expected) << "read line [" << line << "] number [" << number << "]";
    });
    reader.close();
  }
}

// A line longer than the reader keeps: a number followed by blanks still
// matches (the rest was blank), anything else after them does not.
TEST(NumberMatch, ALineCutByTheReaderMatchesWhenItsRestIsBlank) {
  const std::string blanks(LineView::kept_most + 1000, ' ');
  const struct {
    std::string line;
    std::string number;
    bool expected;
  } cases[] = {
      {"025551234" + blanks, "025551234", true},
      {"025551234" + blanks + "5", "025551234", false},
      {"025551234" + blanks + std::string(1, '\0'), "025551234", false},
      {" 025551234" + blanks, "025551234", false},
      {blanks + blanks, "", true},
      {blanks + "0", "", false},
      {"0255512345" + blanks, "025551234", false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    support::write_file(dir / "TELWARD.FON", c.line + "\r\n");
    LineReader reader(dir.path + "\\TELWARD.FON");
    LineView view;
    ASSERT_TRUE(reader.read(view));
    EXPECT_TRUE(view.cut());
    EXPECT_EQ(NumberMatch(c.number).matches(view), c.expected) << "number [" << c.number << "]";
    EXPECT_EQ(line_matches(c.line, c.number), c.expected) << "the rule on the whole line";
    reader.close();
  }
}

// Records every call the screening makes on the screens, in order: the
// test's own screens, whose pauses wait unless told otherwise.
struct RecordedScreens {
  mutable std::vector<std::string> calls;
  bool waits = true;
  std::function<void()> on_alert;        // looks at the files while the alert is up
  std::function<void()> on_close_alert;

  struct Progress {
    const RecordedScreens* screens;
    std::string phone;
    Progress writer() const { return *this; }
    void show(const LineView& line) const {
      screens->calls.push_back("progress " + phone + " [" + std::string(line.text()) + "]");
    }
    void offer(const LineView& line) const {
      screens->calls.push_back("offer " + phone + " [" + std::string(line.text()) + "]");
    }
  };

  void open_screening_window() const { calls.push_back("open window"); }
  Progress progress_line(std::string_view phone) const { return {this, std::string(phone)}; }
  void show_alert() const {
    calls.push_back("alert");
    if (on_alert) on_alert();
  }
  void close_alert() const {
    calls.push_back("close alert");
    if (on_close_alert) on_close_alert();
  }
  void close_screening_window() const { calls.push_back("close window"); }
  void show_log_notice() const { calls.push_back("log notice"); }
  void pause(int units) const { calls.push_back("pause " + std::to_string(units)); }
  bool pauses_wait() const { return waits; }
};
static_assert(ScreeningScreens<RecordedScreens>);

struct ScreeningRun {
  ScratchDir program_dir;
  ScratchDir log_dir;
  CallerRecord caller;
  RecordedScreens recorded;
  bool banned = false;
  int banned_calls = 0;
  std::vector<std::uint64_t> banned_lines;  // the numbers on_banned was told, in order
  std::function<void()> on_banned_seen;

  ScreeningRun() {
    caller.name = "JOHN SMITH";
    caller.phone = "025551234";
  }
  ReportHold report_hold;
  void write_list(std::string_view bytes) { support::write_file(program_dir / "TELWARD.FON", bytes); }
  std::string report_path() const { return program_dir / "TELWARD.DUP"; }
  std::string log_path() const { return log_dir / "TELWARD.LOG"; }

  void screen() {
    const TimeSource now = [] { return DateTime{1994, 3, 25, 10, 30, 15, 0, 5}; };
    const IncidentSetting setting{program_dir.path, log_dir.path, "Friday, 25th March 1994", "25/03/1994",
                                  version_text, now, report_hold};
    screen_caller(caller, setting, recorded, banned, [this](std::uint64_t line_number) {
      recorded.calls.push_back("banned");
      ++banned_calls;
      banned_lines.push_back(line_number);
      if (on_banned_seen) on_banned_seen();
    });
  }
};

std::vector<std::string> lines_starting(const std::string& text, std::string_view start) {
  std::vector<std::string> found;
  for (const std::string& line : support::lines_of(text, "\r\n"))
    if (line.starts_with(start)) found.push_back(line);
  return found;
}

TEST(ScreenCaller, AnEmptyListComparesNothing) {
  ScreeningRun run;
  run.write_list("");
  run.screen();
  EXPECT_EQ(run.recorded.calls, (std::vector<std::string>{"open window", "close window"}));
  EXPECT_FALSE(run.banned);
  EXPECT_FALSE(support::path_exists(run.report_path()));
  EXPECT_FALSE(support::path_exists(run.log_path()));
}

TEST(ScreenCaller, ShowsAndPausesAfterEveryLineWithoutAMatch) {
  ScreeningRun run;
  run.write_list(support::dos_lines({"0255512", " 025551234", ""}));
  run.screen();
  EXPECT_EQ(run.recorded.calls, (std::vector<std::string>{
                                    "open window",
                                    "progress 025551234 [0255512]", "pause 1000",
                                    "progress 025551234 [ 025551234]", "pause 1000",
                                    "progress 025551234 []", "pause 1000",
                                    "close window",
                                }));
  EXPECT_FALSE(run.banned);
  EXPECT_EQ(run.banned_calls, 0);
  EXPECT_FALSE(support::path_exists(run.report_path()));
}

// With pauses that do not wait no pause is asked for, and a line that
// matches nothing is only offered to the progress line (no frame or hold
// follows it); a matching line is shown before its alert.
TEST(ScreenCaller, WithoutWaitingPausesOnlyAMatchIsShown) {
  ScreeningRun run;
  run.recorded.waits = false;
  run.write_list(support::dos_lines({"0255512", "025551234", ""}));
  run.screen();
  EXPECT_EQ(run.recorded.calls, (std::vector<std::string>{
                                    "open window",
                                    "offer 025551234 [0255512]",
                                    "progress 025551234 [025551234]", "banned", "alert", "close alert",
                                    "offer 025551234 []",
                                    "close window",
                                    "log notice",
                                }));
  EXPECT_TRUE(run.banned);
}

TEST(ScreenCaller, EveryMatchingLineGivesItsOwnIncident) {
  ScreeningRun run;
  // The last line has no line ending and still counts.
  run.write_list("025551234  \r\n0255512\r\n025551234");
  run.screen();
  EXPECT_EQ(run.recorded.calls, (std::vector<std::string>{
                                    "open window",
                                    "progress 025551234 [025551234  ]", "banned", "alert", "close alert", "pause 1000",
                                    "progress 025551234 [0255512]", "pause 1000",
                                    "progress 025551234 [025551234]", "banned", "alert", "close alert", "pause 1000",
                                    "close window",
                                    "log notice",
                                }));
  EXPECT_TRUE(run.banned);
  EXPECT_EQ(run.banned_calls, 2);
  EXPECT_EQ(run.banned_lines, (std::vector<std::uint64_t>{1, 3}));
  // Both incidents carry the line as read, trailing blanks included, in list order.
  EXPECT_EQ(lines_starting(support::read_file(run.log_path()), " BANNED No : "),
            (std::vector<std::string>{" BANNED No : 025551234  ", " BANNED No : 025551234"}));
  EXPECT_EQ(lines_starting(support::read_file(run.report_path()), "  User      : "),
            (std::vector<std::string>{"  User      : JOHN SMITH", "  User      : JOHN SMITH"}));
}

TEST(ScreenCaller, AnEmptyNumberMatchesOnlyEmptyAndBlankLines) {
  ScreeningRun run;
  run.caller.phone = "";
  run.write_list(support::dos_lines({"025551234", "   ", "0", ""}));
  run.screen();
  EXPECT_TRUE(run.banned);
  EXPECT_EQ(run.banned_calls, 2);
  EXPECT_EQ(run.banned_lines, (std::vector<std::uint64_t>{2, 4}));
  EXPECT_EQ(lines_starting(support::read_file(run.log_path()), " BANNED No : "),
            (std::vector<std::string>{" BANNED No :    ", " BANNED No : "}));
}

// The number on_banned is told counts every line of the list, over the
// reader's block ends and for lines of every length, empty ones included.
TEST(ScreenCaller, TellsEachMatchItsLineNumberInTheList) {
  ScreeningRun run;
  std::vector<std::string> lines;
  std::vector<std::uint64_t> expected;
  for (int i = 1; i <= 3000; ++i) {
    const bool match = i % 997 == 0 || i == 1 || i == 3000;
    lines.push_back(match ? "025551234" : i % 7 == 0 ? "" : std::string(static_cast<std::size_t>(i % 90), '5'));
    if (match) expected.push_back(static_cast<std::uint64_t>(i));
  }
  run.write_list(support::dos_lines(lines));
  run.screen();
  EXPECT_EQ(run.banned_lines, expected);
}

// The incident files are opened before the alert shows and written while it
// is up; the flag is raised before anything is written.
TEST(ScreenCaller, WritesTheIncidentWhileTheAlertIsShown) {
  ScreeningRun run;
  run.write_list(support::dos_lines({"025551234"}));
  std::vector<std::string> seen;
  const auto look = [&](const char* moment) {
    const auto state = [](const std::string& path) {
      return support::path_exists(path) ? std::to_string(support::read_file(path).size() > 0) : std::string("-");
    };
    seen.push_back(std::string(moment) + " report " + state(run.report_path()) + " log " + state(run.log_path()));
  };
  run.on_banned_seen = [&] {
    EXPECT_TRUE(run.banned);
    look("banned");
  };
  run.recorded.on_alert = [&] { look("alert"); };
  run.recorded.on_close_alert = [&] { look("close alert"); };
  run.screen();
  EXPECT_EQ(seen, (std::vector<std::string>{"banned report - log -", "alert report 0 log 0",
                                            "close alert report 1 log 1"}));
}

TEST(ScreenCaller, AMissingListStopsAfterTheWindowOpens) {
  ScreeningRun run;
  const auto failure = support::capture_stop([&] { run.screen(); });
  ASSERT_TRUE(failure.raised);
  EXPECT_EQ(failure.text, stop_text::file_not_found);
  EXPECT_EQ(failure.operation, Operation::open_read);
  EXPECT_EQ(run.recorded.calls, (std::vector<std::string>{"open window"}));
  EXPECT_FALSE(run.banned);
}

}  // namespace
}  // namespace telward
