// The message text files and the posting of the incident report to the sysop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

using support::capture_stop;
using support::dos_lines;
using support::MessageBoard;
using support::read_file;
using support::read_message_control;
using support::write_file;
using support::write_message_control;

// An incident report's shape: 18 lines, lines 8 and 16 empty.
std::vector<std::string> eighteen_line_report() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 18; ++i) lines.push_back(i == 8 || i == 16 ? "" : "report line " + std::to_string(i) + " \xC4\xC4");
  return lines;
}

TEST(MessageText, FileNameAndStartLine) {
  const struct {
    int number;
    std::string file_name;
    char slot;
  } cases[] = {
      {1, "00001.MES", '0'},     {2, "00001.MES", '1'},     {10, "00001.MES", '9'},
      {11, "00002.MES", '0'},    {20, "00002.MES", '9'},    {123, "00013.MES", '2'},
      {32760, "03276.MES", '9'}, {32761, "03277.MES", '0'}, {32767, "03277.MES", '6'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(message_file_name(c.number), c.file_name);
    EXPECT_EQ(start_line(c.number), std::string("\x18SOM") + c.slot);
  }
}

TEST(MessageText, StartLineThenEveryReportLine) {
  const std::string report = dos_lines(eighteen_line_report());
  const struct {
    const char* name;
    bool file_present;
    std::string before;
    std::string report;
    std::string after;
  } cases[] = {
      {"18-line report into a new file: 19 lines", false, "", report, "\x18SOM0\r\n" + report},
      {"appended to an existing file", true, "\x18SOM0\r\nold\r\n", report, "\x18SOM0\r\nold\r\n\x18SOM0\r\n" + report},
      {"the end-of-file mark is overwritten", true, "\x18SOM0\r\nold\r\n\x1A", report,
       "\x18SOM0\r\nold\r\n\x18SOM0\r\n" + report},
      {"lone LF endings and a last line without one", false, "", "a\nb\n\nc", "\x18SOM0\r\na\r\nb\r\n\r\nc\r\n"},
      {"an empty report gives the start line alone", false, "", "", "\x18SOM0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board;
    if (c.file_present) write_file(board.text_path("00001.MES"), c.before);
    write_file(board.report_path(), c.report);
    write_message_text(board.message_dir, "00001.MES", "\x18SOM0", board.program_dir);
    EXPECT_EQ(read_file(board.text_path("00001.MES")), c.after);
    EXPECT_EQ(read_file(board.report_path()), c.report);  // only read
  }
}

TEST(SysopMessage, PostsHeaderAndText) {
  const struct {
    const char* name;
    std::string sysop;        // in the node list; empty for none
    std::string caller;
    bool control_present;
    std::vector<std::int16_t> numbers;  // records already in the control file
    std::string text_before;            // the message text file's bytes before
    int number;
    std::string recipient;
    std::string sender;
    std::string file_name;
  } cases[] = {
      {"first message into an empty control file", "FIRST LAST", "JOHN SMITH", true, {}, "", 1, "FIRST LAST",
       "JOHN SMITH", "00001.MES"},
      {"missing control file is created", "FIRST LAST", "JOHN SMITH", false, {}, "", 1, "FIRST LAST", "JOHN SMITH",
       "00001.MES"},
      {"names lose their blanks at both ends", "  FIRST LAST", "  JOHN SMITH  ", true, {4}, "\x18SOM3\r\nx\r\n", 5,
       "FIRST LAST", "JOHN SMITH", "00001.MES"},
      {"no sysop in the node list: SYSOP", "", "JOHN SMITH", true, {1}, "\x18SOM0\r\n", 2, "SYSOP", "JOHN SMITH",
       "00001.MES"},
      {"message 11 starts the second file", "FIRST LAST", "JOHN SMITH", true, {10}, "", 11, "FIRST LAST",
       "JOHN SMITH", "00002.MES"},
      {"message 123 in the thirteenth file", "FIRST LAST", "JOHN SMITH", true, {1, 122}, "\x18SOM1\r\n\x1A", 123,
       "FIRST LAST", "JOHN SMITH", "00013.MES"},
      {"the largest number", "FIRST LAST", "JOHN SMITH", true, {32766}, "", 32767, "FIRST LAST", "JOHN SMITH",
       "03277.MES"},
  };
  const std::string report = dos_lines(eighteen_line_report());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board(c.sysop);
    if (c.control_present) write_message_control(board.control_path(), c.numbers);
    if (!c.text_before.empty()) write_file(board.text_path(c.file_name), c.text_before);
    write_file(board.report_path(), report);

    const PostedMessage posted =
        post_sysop_message(c.caller, board.board_dir, board.message_dir, board.program_dir, support::posting_clock());
    EXPECT_EQ(posted.number, c.number);
    EXPECT_EQ(posted.recipient, c.recipient);

    const auto headers = read_message_control(board.control_path());
    ASSERT_EQ(headers.size(), c.numbers.size() + 1);
    EXPECT_EQ(read_file(board.control_path()).size(), headers.size() * 128);
    support::MessageHeader expected;
    expected.number = static_cast<std::int16_t>(c.number);
    expected.sender = c.sender;
    expected.recipient = c.recipient;
    expected.subject = "My Phone No Is Banned";
    expected.date_text = " 3-05-94";
    expected.time_text = " 9:05";
    expected.weekday = 7;
    EXPECT_EQ(support::message_header_bytes(headers.back()), support::message_header_bytes(expected));

    std::string text_before = c.text_before;
    if (!text_before.empty() && text_before.back() == '\x1A') text_before.pop_back();
    EXPECT_EQ(read_file(board.text_path(c.file_name)), text_before + start_line(c.number) + "\r\n" + report);
  }
}

// A posting stopped between its text and its header left a start line of
// the next number without a header: it is cut off with what follows it. A
// run stopped between its posting and the deletion of the report file left
// reports that are exactly the last message's text: they are not posted
// again, unless they are the posting run's own.
TEST(SysopMessage, RecoversFromAPostingThatWasStopped) {
  const std::vector<std::string> report = eighteen_line_report();
  const std::string report_text = dos_lines(report);
  const std::string three = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"});
  std::vector<std::int16_t> ten;
  for (std::int16_t n = 1; n <= 10; ++n) ten.push_back(n);
  const struct {
    const char* name;
    std::vector<std::int16_t> numbers;
    std::string file_name;        // the text file of the next number
    std::string text_before;
    std::string previous_text;    // 00001.MES, when the next number opens a new file
    std::string report_file;
    std::size_t leftover_lines;
    int number;                   // 0: nothing posted
    std::string text_after;
  } cases[] = {
      {"a start line without its header is cut", {1, 2, 3}, "00001.MES",
       three + dos_lines({"\x18SOM3", "part of a report"}), "", report_text, 0, 4,
       three + "\x18SOM3\r\n" + report_text},
      {"also at the start of a new text file", ten, "00002.MES", dos_lines({"\x18SOM0", "part"}), "",
       report_text, 0, 11, "\x18SOM0\r\n" + report_text},
      {"reports posted already are not posted again", {1, 2, 3}, "00001.MES",
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text, "", report_text, 18, 0,
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text},
      {"the run's own reports are posted even when they equal the last message", {1, 2, 3}, "00001.MES",
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text, "", report_text, 0, 4,
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text + "\x18SOM3\r\n" + report_text},
      {"only what follows the posted reports is posted", {1, 2, 3}, "00001.MES",
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text, "",
       report_text + dos_lines({"a newer report"}), 18, 4,
       dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2"}) + report_text +
           dos_lines({"\x18SOM3", "a newer report"})},
      {"the last message in the previous text file", ten, "00002.MES", "",
       dos_lines({"\x18SOM8", "eight", "\x18SOM9"}) + report_text, report_text, 18, 0, ""},
      {"leftover lines that are not the last message are posted", {1, 2, 3}, "00001.MES", three, "", report_text,
       18, 4, three + "\x18SOM3\r\n" + report_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board("FIRST LAST");
    write_message_control(board.control_path(), c.numbers);
    if (!c.text_before.empty()) write_file(board.text_path(c.file_name), c.text_before);
    if (!c.previous_text.empty()) write_file(board.text_path("00001.MES"), c.previous_text);
    write_file(board.report_path(), c.report_file);
    const std::string control_before = read_file(board.control_path());

    const PostedMessage posted = post_sysop_message("JOHN SMITH", board.board_dir, board.message_dir,
                                                    board.program_dir, support::posting_clock(), c.leftover_lines);
    EXPECT_EQ(posted.number, c.number);
    const auto headers = read_message_control(board.control_path());
    if (c.number == 0) {
      EXPECT_EQ(read_file(board.control_path()), control_before);
    } else {
      ASSERT_EQ(headers.size(), c.numbers.size() + 1);
      EXPECT_EQ(headers.back().number, c.number);
    }
    EXPECT_EQ(read_file(board.text_path(c.file_name)), c.text_after);
  }
}

TEST(SysopMessage, StopsWithoutLosingTheControlFile) {
  const struct {
    const char* name;
    bool with_gtmsgs;
    std::vector<std::int16_t> numbers;
    std::string text;
    std::size_t records_after;
  } cases[] = {
      {"no GTMSGS directory: no header is written", false, {7}, "Path not found", 1},
      {"last number 32767", true, {32767}, "Bad record number", 1},
      {"negative last number", true, {3, -5}, "Bad record number", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board("FIRST LAST", c.with_gtmsgs);
    write_message_control(board.control_path(), c.numbers);
    const std::string before = read_file(board.control_path());
    write_file(board.report_path(), dos_lines({"a report"}));
    const auto stop = capture_stop([&] {
      post_sysop_message("JOHN SMITH", board.board_dir, board.message_dir, board.program_dir, support::posting_clock());
    });
    ASSERT_TRUE(stop.raised);
    EXPECT_EQ(stop.text, c.text);
    const std::string after = read_file(board.control_path());
    ASSERT_EQ(after.size(), c.records_after * 128);
    EXPECT_EQ(after.substr(0, before.size()), before);
    if (c.records_after > c.numbers.size()) {
      EXPECT_EQ(read_message_control(board.control_path()).back().number, c.numbers.back() + 1);
    }
    if (c.with_gtmsgs) {
      EXPECT_TRUE(std::filesystem::is_empty(board.message_dir + "/GTMSGS"));
    }
  }
}

}  // namespace
}  // namespace telward
