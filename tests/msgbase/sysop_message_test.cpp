// The message text files and the posting of the incident report to the sysop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "report/posting_protocol.h"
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

// Report lines as a run writes them: behind the owner line of `owner`.
std::string owned(const std::string& lines, std::uint64_t owner = 7, const std::string& sender = "JOHN SMITH") {
  return owner_line({owner, sender}) + "\r\n" + lines;
}

// The posting of a run without reports of its own: the first message it
// made, or number 0 when it made none.
PostedMessage post_first(const MessageBoard& board) {
  const std::vector<PostedMessage> posted = post_sysop_messages(0, board.board_dir, board.message_dir,
                                                                board.program_dir, support::posting_clock());
  return posted.empty() ? PostedMessage{} : posted.front();
}

// The intent line a posting writes, with its CR LF: the message's text
// `text` at `text_offset` of its file.
std::string intent(int message, std::size_t bytes, std::size_t text_offset, const std::string& text,
                   std::uint64_t owner = 7, const std::string& sender = "JOHN SMITH") {
  TextDigest digest;
  digest.add(text);
  return posting_intent_line({message, bytes, owner, text_offset, text.size(), digest.value, sender}) + "\r\n";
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
    const std::string report_file = owned(report, 7, c.caller);
    write_file(board.report_path(), report_file);

    const PostedMessage posted = post_first(board);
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
    EXPECT_EQ(read_file(board.report_path()),
              report_file + intent(c.number, report_file.size(), text_before.size(), start_line(c.number) + "\r\n" + report,
                                   7, c.sender));
  }
}

// Headers numbered `first` to `last`, each from `sender`.
std::vector<support::MessageHeader> headers_from(int first, int last, const std::string& sender = "JOHN SMITH") {
  std::vector<support::MessageHeader> headers;
  for (int n = first; n <= last; ++n) {
    support::MessageHeader header;
    header.number = static_cast<std::int16_t>(n);
    header.sender = sender;
    headers.push_back(header);
  }
  return headers;
}

// What a run stopped on the way left, and what the next posting makes of
// it: a text of the next number last in its file and without a header is
// cut off; texts of later numbers behind such a start line are kept; reports
// before an intent whose header and text are in the base are not posted
// again, and every other report line is posted exactly once, whatever its
// text.
TEST(SysopMessage, RecoversFromAPostingThatWasStopped) {
  const std::string report = dos_lines(eighteen_line_report());
  const std::string newer = dos_lines({"a newer report"});
  const std::string owned_report = owned(report);
  const std::string owned_newer = owned(newer);
  // Messages 1 and 2, then message 3 whose text is the report.
  const std::string two = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two"});
  const std::string text3 = start_line(3) + "\r\n" + report;
  const std::string three = two + text3;
  const std::string text4 = start_line(4) + "\r\n" + newer;
  // Texts of 41 to 50 in 00005.MES, each "text of n".
  std::string forty_one_to_fifty;
  for (int n = 41; n <= 50; ++n) forty_one_to_fifty += start_line(n) + "\r\ntext of " + std::to_string(n) + "\r\n";
  const std::string torn_tail(50, '\x5A');
  // A posting settled by its header and text, and the report file as the
  // next run of the same caller left it after its own posting.
  const std::string settled = owned_report + intent(3, owned_report.size(), two.size(), text3);
  const std::string settled_twice =
      settled + owned_newer + intent(4, settled.size() + owned_newer.size(), three.size(), text4);
  // A posting of 4 that stopped before its header and its text.
  const auto stopped_at = [&](const std::string& before) { return intent(4, before.size(), three.size(), text4); };
  const struct {
    const char* name;
    std::vector<support::MessageHeader> headers;
    std::string control_tail;  // bytes after the last whole record
    std::string file_name;     // the text file of the next number
    std::string text_before;
    std::string report_file;
    int number;                // 0: nothing posted
    std::string posted;        // the lines the new message holds after its start line
  } cases[] = {
      {"a killed posting's text, last in its file, is cut", headers_from(1, 3), "", "00001.MES",
       three + dos_lines({"\x18SOM3", "part of a report"}), owned_report + stopped_at(owned_report), 4, report},
      {"also at the start of a new text file", headers_from(1, 10), "", "00002.MES", dos_lines({"\x18SOM0", "part"}),
       owned_report, 11, report},
      {"later texts behind an orphan start line are kept", headers_from(1, 41), torn_tail, "00005.MES",
       forty_one_to_fifty, owned_report, 42, report},
      {"reports before an intent whose header and text are there are not posted again", headers_from(1, 3), "",
       "00001.MES", three, settled, 0, ""},
      {"only what follows that intent is posted", headers_from(1, 3), "", "00001.MES", three, settled + owned_newer, 4,
       newer},
      {"two postings in a row, both with their headers", headers_from(1, 4), "", "00001.MES", three + text4,
       settled_twice, 0, ""},
      {"an intent whose header is missing settles nothing", headers_from(1, 3), "", "00001.MES", three,
       owned_report + stopped_at(owned_report), 4, report},
      {"a header of that number from another sender settles nothing", headers_from(1, 3, "MARY JONES"), "",
       "00001.MES", three, settled, 4, report},
      // The board filed message 3 from the same name after the posting was
      // stopped: the header is there, its text is not the posting's.
      {"a foreign header of that number and sender settles nothing", headers_from(1, 3), "", "00001.MES",
       two + dos_lines({"\x18SOM2", "the board's own message"}), settled, 4, report},
      {"an intent not where it says it is settles nothing", headers_from(1, 3), "", "00001.MES", three,
       owned_report + intent(3, 5, two.size(), text3), 4, report},
      {"an intent of another owner settles nothing", headers_from(1, 3), "", "00001.MES", three,
       owned_report + intent(3, owned_report.size(), two.size(), text3, 8), 4, report},
      {"a cut intent line settles nothing and is not posted", headers_from(1, 3), "", "00001.MES", three,
       owned_report + intent(3, owned_report.size(), two.size(), text3).substr(0, 30) + "\r\n", 4, report},
      {"an intent line right after a settled one is not posted either", headers_from(1, 3), "", "00001.MES", three,
       settled + stopped_at(settled) + owned_newer, 4, newer},
      {"a settled intent, then one whose posting stopped: both later reports go", headers_from(1, 3), "",
       "00001.MES", three, settled + owned_report + stopped_at(settled + owned_report) + owned_newer, 4,
       report + newer},
      {"the same report again after it was posted (the same caller within the minute)", headers_from(1, 3), "",
       "00001.MES", three, owned_report, 4, report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board("FIRST LAST");
    write_message_control(board.control_path(), c.headers);
    if (!c.control_tail.empty()) write_file(board.control_path(), read_file(board.control_path()) + c.control_tail);
    write_file(board.text_path(c.file_name), c.text_before);
    write_file(board.report_path(), c.report_file);
    const std::string control_before = read_file(board.control_path());

    const PostedMessage posted = post_first(board);
    EXPECT_EQ(posted.number, c.number);
    if (c.number == 0) {
      EXPECT_EQ(read_file(board.control_path()), control_before);
      EXPECT_EQ(read_file(board.text_path(c.file_name)), c.text_before);
      EXPECT_EQ(read_file(board.report_path()), c.report_file);
      continue;
    }
    const auto headers = read_message_control(board.control_path());
    ASSERT_EQ(headers.size(), c.headers.size() + 1);
    EXPECT_EQ(read_file(board.control_path()).size(), headers.size() * 128);
    EXPECT_EQ(headers.back().number, c.number);
    EXPECT_EQ(headers.back().sender, "JOHN SMITH");
    // The text goes after everything that is not a killed posting's own.
    const std::string text = read_file(board.text_path(c.file_name));
    const std::string added = start_line(c.number) + "\r\n" + c.posted;
    ASSERT_GE(text.size(), added.size());
    EXPECT_EQ(text.substr(text.size() - added.size()), added);
    const std::string kept = text.substr(0, text.size() - added.size());
    EXPECT_EQ(c.text_before.substr(0, kept.size()), kept);
    if (c.text_before.rfind(start_line(c.number)) == c.text_before.rfind("\x18SOM")) {
      EXPECT_EQ(kept, c.text_before.substr(0, c.text_before.rfind(start_line(c.number)))) << "the orphan is cut";
    } else {
      EXPECT_EQ(kept, c.text_before) << "every byte is kept";
    }
    // The report file gains this posting's intent, at its end.
    EXPECT_EQ(read_file(board.report_path()), c.report_file + intent(c.number, c.report_file.size(), kept.size(), added));
  }
}

// Each owner's reports go in a message of their own, from their caller;
// reports behind no owner line in one of theirs, from the caller their
// first "User" line names (else from TELWARD).
TEST(SysopMessage, EachOwnersReportsInAMessageOfTheirOwn) {
  MessageBoard board("FIRST LAST");
  write_message_control(board.control_path(), headers_from(1, 3));
  const std::string three = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"});
  write_file(board.text_path("00001.MES"), three);
  const std::string unowned = dos_lines({"", "  User      : OLD CALLER  ", "an old report"});
  const std::string report_file = unowned + owned(dos_lines({"john's first"}), 7, "JOHN SMITH") +
                                  owned(dos_lines({"mary's"}), 9, "MARY JONES") +
                                  owned(dos_lines({"john's second"}), 7, "JOHN SMITH");
  write_file(board.report_path(), report_file);
  const std::vector<PostedMessage> posted =
      post_sysop_messages(0, board.board_dir, board.message_dir, board.program_dir, support::posting_clock());
  ASSERT_EQ(posted.size(), 3u);
  const auto headers = read_message_control(board.control_path());
  ASSERT_EQ(headers.size(), 6u);
  const struct {
    int number;
    std::string sender;
    std::vector<std::string> lines;
  } expected[] = {
      {4, "OLD CALLER", {"", "  User      : OLD CALLER  ", "an old report"}},
      {5, "JOHN SMITH", {"john's first", "john's second"}},
      {6, "MARY JONES", {"mary's"}},
  };
  std::string text = three;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(posted[i].number, expected[i].number);
    EXPECT_EQ(posted[i].sender, expected[i].sender);
    EXPECT_EQ(headers[3 + i].sender, expected[i].sender);
    text += dos_lines({start_line(expected[i].number)}) + dos_lines(expected[i].lines);
  }
  EXPECT_EQ(read_file(board.text_path("00001.MES")), text);
  EXPECT_TRUE(post_sysop_messages(0, board.board_dir, board.message_dir, board.program_dir, support::posting_clock())
                  .empty())
      << "all three are settled";
}

// A report file whose last line lost its ending (a write cut short): the
// line is ended before the intent, so that the intent is a line of its own,
// is not posted as part of the report, and settles the posting for a run
// that finds the file again.
TEST(SysopMessage, AnUnendedLastReportLineIsEndedBeforeTheIntent) {
  MessageBoard board("FIRST LAST");
  write_message_control(board.control_path(), headers_from(1, 3));
  const std::string three = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"});
  write_file(board.text_path("00001.MES"), three);
  const std::string cut_short = owned(dos_lines({"a report"}) + "cut sho");
  write_file(board.report_path(), cut_short);

  const PostedMessage posted = post_first(board);
  EXPECT_EQ(posted.number, 4);
  const std::string added = dos_lines({"\x18SOM3", "a report", "cut sho"});
  EXPECT_EQ(read_file(board.text_path("00001.MES")), three + added);
  EXPECT_EQ(read_file(board.report_path()), cut_short + "\r\n" + intent(4, cut_short.size() + 2, three.size(), added));

  // The file found again (its run stopped before deleting it): already posted.
  EXPECT_EQ(post_first(board).number, 0);
  EXPECT_EQ(read_message_control(board.control_path()).size(), 4u);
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
    write_file(board.report_path(), owned(dos_lines({"a report"})));
    const auto stop = capture_stop([&] { post_first(board); });
    ASSERT_TRUE(stop.raised);
    EXPECT_EQ(stop.text, c.text);
    EXPECT_EQ(read_file(board.report_path()), owned(dos_lines({"a report"}))) << "no intent is left";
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
