// The checkers of the reliability tests reject what they are there to
// reject: a stream that would send a control code, a file that lost or cut
// a line, a message base with a header but no text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/fixtures.h"
#include "support/message_records.h"

namespace telward {
namespace {

using namespace telward::support;

const std::string enter = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
const std::string leave = "\x1b[0m\x1b[?25h\x1b[?1049l";

TEST(AnsiStreamReader, AcceptsTheRendererAndFlagsEverythingElse) {
  struct Case {
    const char* name;
    std::string stream;
    bool cut_before_leave;
    const char* problem;  // "" for none, else a part of the first problem
  };
  const Case cases[] = {
      {"a frame", enter + "\x1b[0;33;40mA\x1b[12;10H\xE2\x98\xBA\x07" + leave, false, ""},
      {"a raw ESC from a cell", enter + "A\x1b" "B" + leave, false, "ESC followed by"},
      {"a raw control byte", enter + "A\x18SOM" + leave, false, "control byte 0x18"},
      {"DEL", enter + "\x7F" + leave, false, "control byte 0x7F"},
      {"a C1 control in UTF-8", enter + "\xC2\x9B" + leave, false, "C1 control"},
      {"a title sequence", enter + "\x1b]0;x\x07" + leave, false, "ESC followed by"},
      {"an unknown CSI", enter + "\x1b[6n" + leave, false, "unexpected sequence"},
      {"a cursor move off the screen", enter + "\x1b[26;1H" + leave, false, "off the screen"},
      {"a colour the renderer never sends", enter + "\x1b[38;5;9m" + leave, false, "colour code"},
      {"bad UTF-8", enter + "\xFF" + leave, false, "lead byte"},
      {"a frame cut by a signal", enter + "\x1b[12;1" + leave, true, ""},
      {"a cut frame without a signal", enter + "\x1b[12;1", false, "unterminated"},
  };
  for (const Case& c : cases) {
    const AnsiStream stream = read_ansi_stream(c.stream, c.cut_before_leave);
    if (*c.problem == '\0') {
      EXPECT_TRUE(stream.problems.empty()) << c.name << ": " << ::testing::PrintToString(stream.problems);
    } else {
      ASSERT_FALSE(stream.problems.empty()) << c.name;
      EXPECT_NE(stream.problems[0].find(c.problem), std::string::npos) << c.name << ": " << stream.problems[0];
    }
  }
  const AnsiStream good = read_ansi_stream(cases[0].stream);
  EXPECT_TRUE(good.entered);
  EXPECT_TRUE(good.ends_with_leave);
  EXPECT_EQ(good.bells, 1);
  EXPECT_EQ(good.text, U"A\u263A");
}

TEST(LinesOf, SplitsAtTheWholeEndingAndTellsACutRestApart) {
  struct Case {
    std::string text, ending;
    std::vector<std::string> lines;  // a cut rest included as a last line
    bool whole;
  };
  const Case cases[] = {
      {"", "\r\n", {}, true},
      {"a\r\nb\r\n", "\r\n", {"a", "b"}, true},
      {"a\nb\r\n", "\r\n", {"a\nb"}, true},  // a lone LF is a byte of the line
      {"\r\n\r\n", "\r\n", {"", ""}, true},
      {"a\r\nb", "\r\n", {"a", "b"}, false},
      {"a\r\nb\r", "\r\n", {"a", "b\r"}, false},
      {"a\n\nb", "\n", {"a", "", "b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_of(c.text, c.ending), c.lines);
    bool whole = !c.whole;
    std::vector<std::string> ended = c.lines;
    if (!c.whole) ended.pop_back();
    EXPECT_EQ(lines_of(c.text, c.ending, whole), ended);
    EXPECT_EQ(whole, c.whole);
  }
}

TEST(AppendedLines, OnlyWholeLinesAfterWhatWasThere) {
  struct Case {
    const char* name;
    std::string before, after;
    const char* problem;
    std::size_t lines;
  };
  const Case cases[] = {
      {"untouched", "a\r\n", "a\r\n", "", 0},
      {"two lines added", "a\r\n", "a\r\nb\r\nc\r\n", "", 2},
      {"the mark cut off", "a\r\n\x1A", "a\r\nb\r\n", "", 1},
      {"the mark cut off, nothing added", "a\r\n\x1A", "a\r\n", "", 0},
      {"a cut line", "a\r\n", "a\r\nb", "cut line", 0},
      {"a line lost", "a\r\nb\r\n", "a\r\n", "changed", 0},
      {"a line changed", "a\r\n", "x\r\nb\r\n", "changed", 0},
  };
  for (const Case& c : cases) {
    const Appended appended = appended_lines(c.before, c.after);
    if (*c.problem == '\0') {
      EXPECT_EQ(appended.problem, "") << c.name;
      EXPECT_EQ(appended.lines.size(), c.lines) << c.name;
    } else {
      EXPECT_NE(appended.problem.find(c.problem), std::string::npos) << c.name << ": " << appended.problem;
    }
  }
}

TEST(MessageBaseReader, FindsHeadersWithoutTextsAndTextsWithoutHeaders) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> numbers;
    std::string text;        // of 00001.MES
    std::string control_tail;  // bytes after the whole records
    const char* problem;
  };
  const Case cases[] = {
      {"consistent", {1, 2}, dos_lines({"\x18SOM0", "a", "\x18SOM1", "b"}), "", ""},
      {"a header without its text", {1, 2}, dos_lines({"\x18SOM0", "a"}), "", "lacks the start line of message 2"},
      {"a text without its header", {1}, dos_lines({"\x18SOM0", "a", "\x18SOM1", "b"}), "", "that no header has"},
      {"a start line of the wrong slot", {1, 2}, dos_lines({"\x18SOM0", "\x18SOM5"}), "", "where message 2 begins"},
      {"a number taken twice", {1, 1}, dos_lines({"\x18SOM0", "\x18SOM0"}), "", "number 1 after 1"},
      {"a cut record", {1}, dos_lines({"\x18SOM0"}), std::string(5, 'x'), "not whole records"},
      {"a cut text line", {1}, "\x18SOM0\r\nhal", "", "cut line"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    make_directory(dir / "GTMSGS");
    write_file(dir / "MESSAGE.CTL", message_control_bytes(c.numbers) + c.control_tail);
    write_file(dir / "GTMSGS/00001.MES", c.text);
    const MessageBase base = read_message_base(dir.path);
    if (*c.problem == '\0') {
      EXPECT_EQ(base.problem, "") << c.name;
    } else {
      EXPECT_NE(base.problem.find(c.problem), std::string::npos) << c.name << ": " << base.problem;
    }
  }
}

TEST(StopLineReader, TakesOnlyTheWholeStopLine) {
  struct Case {
    std::string err;
    bool found;
    const char* text;
  };
  const Case cases[] = {
      {"\nDisk full in module TELWARD  at address 000C:0004\n2027-01-04 20:01:22 while writing to /p/TELWARD.DUP\n", true,
       "Disk full"},
      {"\nDisk full in module TELWARD  at address 000C:0004\n", false, ""},
      {"\nDisk full in module TELWARD  at address 000C:0004\nwhile writing to /p/TELWARD.DUP\n", false, ""},
      {"\nDisk full in module TELWARD  at address 000C:0004\n2027-01-04 while writing to /p\n", false, ""},
      {"Disk full in module TELWARD  at address 000C:0004\n2027-01-04 20:01:22 while writing to /p\n", false, ""},
      {"\nDisk full in module TELWARD  at address 000C:0004\n2027-01-04 20:01:22 more\n", false, ""},
      {"\nDisk full in module TELWARD  at address 000C:0004\n2027-01-04 20:01:22 while writing to /p\nmore\n", false, ""},
      {"\nDisk full in module TELWARD at address 000C:0004\n2027-01-04 20:01:22 while writing to /p\n", false, ""},
  };
  for (const Case& c : cases) {
    const StopLine stop = parse_stop_line(c.err);
    EXPECT_EQ(stop.found, c.found) << c.err;
    EXPECT_EQ(stop.text, c.text) << c.err;
  }
}

}  // namespace
}  // namespace telward
