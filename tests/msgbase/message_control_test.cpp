// The header records of MESSAGE.CTL: their bytes, their date and time
// stamps, and the numbering of a new message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

using support::capture_stop;
using support::message_control_bytes;
using support::message_header_bytes;
using support::moment;
using support::MessageHeader;
using support::read_file;
using support::ScratchDir;
using support::write_file;

std::string as_text(const std::array<std::uint8_t, message_record_size>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string zeros(std::size_t count) { return std::string(count, '\0'); }


TimeSource fixed_clock(const DateTime& t) {
  return [t] { return t; };
}

// ---- The record's bytes ----------------------------------------------------

TEST(MessageRecord, EveryByteOfARecord) {
  MessageControlRecord record;
  record.number = 2;
  record.sender = "JOHN SMITH";
  record.recipient = "FIRST LAST";
  record.subject = "My Phone No Is Banned";
  record.date_text = " 3-05-94";
  record.time_text = "14:30";
  record.weekday = 7;
  const std::string expected = std::string("\x00", 1)                        // 0 lead byte
                               + std::string("\x02\x00", 2)                  // 1 number
                               + "JOHN SMITH" + zeros(21)                    // 3 sender
                               + "FIRST LAST" + zeros(21)                    // 34 recipient
                               + "My Phone No Is Banned" + zeros(10)         // 65 subject
                               + " 3-05-94" + zeros(1)                       // 96 date
                               + zeros(2)                                    // 105 net
                               + "14:30" + zeros(1)                          // 107 time
                               + "\x07"                                      // 113 weekday
                               + zeros(2)                                    // 114, 115
                               + zeros(2)                                    // 116 node
                               + "\x01"                                      // 118 flag
                               + zeros(1) + zeros(6) + zeros(2);             // 119, 120, 126
  EXPECT_EQ(as_text(encode_message_record(record)), expected);
}

// A record with one change from the default.
template <typename Change>
MessageControlRecord record_with(Change change) {
  MessageControlRecord record;
  record.number = 1;
  change(record);
  return record;
}

TEST(MessageRecord, IntegersAndTextFields) {
  const std::string name_31(31, 'N');
  const struct {
    const char* name;
    MessageControlRecord record;
    std::size_t offset;    // where to look
    std::string bytes;     // what must stand there
  } cases[] = {
      {"number little-endian", record_with([](auto& r) { r.number = 0x1234; }), 1, "\x34\x12"},
      {"negative number", record_with([](auto& r) { r.number = -2; }), 1, "\xFE\xFF"},
      {"largest number", record_with([](auto& r) { r.number = 32767; }), 1, "\xFF\x7F"},
      {"net at 105", record_with([](auto& r) { r.net = 0x0102; }), 105, std::string("\x02\x01", 2)},
      {"node at 116", record_with([](auto& r) { r.node = 0x0304; }), 116, std::string("\x04\x03", 2)},
      {"31-byte sender fills its field, the recipient follows",
       record_with([&](auto& r) {
         r.sender = name_31;
         r.recipient = "R";
       }), 3, name_31 + "R"},
      {"35-byte sender keeps its first 31", record_with([&](auto& r) { r.sender = name_31 + "CUT!"; }), 3,
       name_31 + std::string(1, '\0')},
      {"35-byte recipient keeps its first 31", record_with([&](auto& r) { r.recipient = name_31 + "CUT!"; }), 34,
       name_31 + std::string(1, '\0')},
      {"35-byte subject keeps its first 31", record_with([&](auto& r) {
         r.subject = name_31 + "CUT!";
         r.date_text = " 3-05-94";
       }), 65,
       name_31 + " 3-05-94"},
      {"CP437 bytes kept", record_with([](auto& r) { r.sender = "\x8E\xE1\xFF"; }), 3,
       std::string("\x8E\xE1\xFF\0", 4)},
      {"date text ends in a 0 byte even when too long", record_with([](auto& r) { r.date_text = "123456789"; }), 96,
       std::string("12345678\0", 9)},
      {"time text ends in a 0 byte even when too long", record_with([](auto& r) { r.time_text = "123456"; }), 107,
       std::string("12345\0", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = encode_message_record(c.record);
    EXPECT_EQ(as_text(bytes).substr(c.offset, c.bytes.size()), c.bytes);
    EXPECT_EQ(message_record_number(bytes), c.record.number);
  }
}

// ---- Date and time stamps ----------------------------------------------------

TEST(MessageStamp, DateTextAndWeekday) {
  const struct {
    DateTime today;
    std::string date_text;
    int weekday;
  } cases[] = {
      {moment(1994, 3, 5, 12, 0, 42, 6), " 3-05-94", 7},    // March, a Saturday
      {moment(1994, 12, 25, 12, 0, 42, 0), "12-25-94", 1},  // a Sunday
      {moment(2024, 10, 7, 12, 0, 42, 1), "10-07-24", 2},   // October begins with 10
      {moment(2000, 1, 1, 12, 0, 42, 6), " 1-01-00", 7},    // the first of a month: day 01
      {moment(2099, 11, 30, 12, 0, 42, 1), "11-30-99", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date_text);
    const DateStamp stamp = stamp_date(c.today);
    EXPECT_EQ(stamp.date_text, c.date_text);
    EXPECT_EQ(stamp.weekday, c.weekday);
  }
}

TEST(MessageStamp, TimeText) {
  const struct {
    int hour, minute;
    std::string text;
  } cases[] = {
      {0, 15, "24:15"}, {0, 0, "24:00"},  {9, 5, " 9:05"},  {1, 59, " 1:59"},
      {10, 0, "10:00"}, {14, 30, "14:30"}, {23, 59, "23:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_time_text(moment(1994, 3, 5, c.hour, c.minute, 42, 6)), c.text);
  }
}

// ---- Appending a header ----------------------------------------------------

struct ControlFile {
  ScratchDir dir;
  std::string path = dir / "MESSAGE.CTL";
};

int append_to(const std::string& path, const DateTime& now, std::string_view sender = "JOHN SMITH",
              std::string_view recipient = "FIRST LAST") {
  RecordFile control = RecordFile::open_update(path);
  const int number =
      append_message_header(control, recipient, sender, "My Phone No Is Banned", stamp_date(now), fixed_clock(now));
  control.close();
  return number;
}

TEST(MessageHeader, NextNumberFollowsTheLastRecord) {
  const struct {
    const char* name;
    std::string before;
    int number;
    std::size_t offset;
  } cases[] = {
      {"one record numbered 1", message_control_bytes({1}), 2, 128},
      {"three records, the last numbered 57", message_control_bytes({3, 90, 57}), 58, 384},
      {"last record numbered 0", message_control_bytes({0}), 1, 128},
      {"last number 32766 gives the largest", message_control_bytes({32766}), 32767, 128},
      {"empty control file: message 1", "", 1, 0},
      {"300 bytes: last whole record at 128, new one at 256", message_control_bytes({5, 6}) + std::string(44, 'x'),
       7, 256},
      {"less than one record: message 1 over the rest", std::string(127, 'x'), 1, 0},
  };
  const DateTime now = moment(1994, 3, 5, 14, 30, 42, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlFile file;
    write_file(file.path, c.before);
    EXPECT_EQ(append_to(file.path, now), c.number);
    MessageHeader expected;
    expected.number = static_cast<std::int16_t>(c.number);
    expected.sender = "JOHN SMITH";
    expected.recipient = "FIRST LAST";
    expected.date_text = " 3-05-94";
    expected.time_text = "14:30";
    expected.weekday = 7;
    EXPECT_EQ(read_file(file.path), c.before.substr(0, c.offset) + message_header_bytes(expected));
  }
}

TEST(MessageControlSummary, ReadsWithoutCreatingOrChanging) {
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    bool found;
    std::optional<int> last;
    std::optional<int> next;
  } cases[] = {
      {"no file", std::nullopt, false, std::nullopt, 1},
      {"empty file", "", true, std::nullopt, 1},
      {"three records", message_control_bytes({3, 90, 57}), true, 57, 58},
      {"a partial record after the last", message_control_bytes({5}) + "xyz", true, 5, 6},
      {"the last number", message_control_bytes({32767}), true, 32767, std::nullopt},
      {"a negative number", message_control_bytes({-3}), true, -3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.bytes) write_file(dir / "MESSAGE.CTL", *c.bytes);
    const MessageControlSummary summary = read_message_control_summary(dir.path);
    EXPECT_EQ(summary.found, c.found);
    EXPECT_EQ(summary.last_number ? std::optional<int>(*summary.last_number) : std::nullopt, c.last);
    EXPECT_EQ(next_message_number(summary.last_number), c.next);
    EXPECT_EQ(support::path_exists(dir / "MESSAGE.CTL"), c.bytes.has_value());
    if (c.bytes) {
      EXPECT_EQ(read_file(dir / "MESSAGE.CTL"), *c.bytes);
    }
  }
}

TEST(MessageHeader, MissingControlFileIsCreatedWithMessageOne) {
  ControlFile file;
  EXPECT_EQ(append_to(file.path, moment(1994, 3, 5, 14, 30, 42, 6)), 1);
  EXPECT_EQ(read_file(file.path).size(), 128u);
}

TEST(MessageHeader, FieldsFromTheClockAndTheNames) {
  const std::string name_31(31, 'A');
  const struct {
    const char* name;
    DateTime now;
    std::string sender;
    std::string stored_sender;
    std::string date_text;
    std::string time_text;
    std::uint8_t weekday;
  } cases[] = {
      {"00:15 on a Saturday in March", moment(1994, 3, 5, 0, 15, 42, 6), "JOHN", "JOHN", " 3-05-94", "24:15", 7},
      {"09:05 on a Sunday", moment(1994, 12, 25, 9, 5, 42, 0), "JOHN", "JOHN", "12-25-94", " 9:05", 1},
      {"14:30 in October", moment(2024, 10, 7, 14, 30, 42, 1), "JOHN", "JOHN", "10-07-24", "14:30", 2},
      {"the first of a month", moment(2000, 1, 1, 12, 0, 42, 6), "JOHN", "JOHN", " 1-01-00", "12:00", 7},
      {"a name of 31 bytes", moment(1994, 3, 5, 0, 15, 42, 6), name_31, name_31, " 3-05-94", "24:15", 7},
      {"a name of 35 bytes", moment(1994, 3, 5, 0, 15, 42, 6), name_31 + "BCDE", name_31, " 3-05-94", "24:15", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlFile file;
    support::write_message_control(file.path, std::vector<std::int16_t>{1});
    append_to(file.path, c.now, c.sender, c.sender);
    const std::string record = read_file(file.path).substr(128);
    MessageHeader expected;
    expected.number = 2;
    expected.sender = c.stored_sender;
    expected.recipient = c.stored_sender;
    expected.date_text = c.date_text;
    expected.time_text = c.time_text;
    expected.weekday = c.weekday;
    EXPECT_EQ(record, message_header_bytes(expected));
    EXPECT_EQ(record.substr(3, 31), c.stored_sender + zeros(31 - c.stored_sender.size()));
  }
}

TEST(MessageHeader, NumberThatCannotGrowStopsAndWritesNothing) {
  const struct {
    const char* name;
    std::string before;
  } cases[] = {
      {"last number 32767", message_control_bytes({32766, 32767})},
      {"last number -1", message_control_bytes({5, -1})},
      {"last number -32768", message_control_bytes({-32768})},
      {"bad last record after a partial tail", message_control_bytes({32767}) + "xyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlFile file;
    write_file(file.path, c.before);
    const auto stop = capture_stop([&] { append_to(file.path, moment(1994, 3, 5, 14, 30, 42, 6)); });
    ASSERT_TRUE(stop.raised);
    EXPECT_EQ(stop.text, "Bad record number");
    EXPECT_EQ(stop.operation, Operation::number_record);
    EXPECT_EQ(read_file(file.path), c.before);
  }
}

// ---- The header an intent line announced ------------------------------------

TEST(AnnouncedHeader, FoundByNumberAndSenderReadingBackwardsInBlocks) {
  // Messages 1 to 200 (more than one block of records), each from CALLER n;
  // a torn tail after them.
  std::vector<MessageHeader> headers;
  for (int n = 1; n <= 200; ++n) {
    MessageHeader header;
    header.number = static_cast<std::int16_t>(n);
    header.sender = "CALLER " + std::to_string(n);
    headers.push_back(header);
  }
  const std::string sender_of_31(31, 'S');
  headers[150].sender = sender_of_31;  // message 151
  const struct {
    const char* name;
    int number;
    std::string sender;
    bool settled;
  } cases[] = {
      {"the last header", 200, "CALLER 200", true},
      {"a header in an earlier block", 5, "CALLER 5", true},
      {"the right number from another sender", 200, "CALLER 199", false},
      {"a sender that only begins the same", 20, "CALLER 2", false},
      {"a number past the last", 201, "CALLER 200", false},
      {"a sender of 31 bytes, the field full", 151, sender_of_31, true},
      {"a longer sender is cut as the field cuts it", 151, sender_of_31 + "XYZ", true},
  };
  ControlFile file;
  std::string bytes;
  for (const auto& header : headers) bytes += message_header_bytes(header);
  write_file(file.path, bytes + std::string(50, 'Z'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile control = RecordFile::open_update(file.path);
    EXPECT_EQ(holds_header(control, c.number, c.sender), c.settled);
    control.close();
    // The pure rule on the record itself.
    if (c.number <= 200) {
      const std::string record = bytes.substr(static_cast<std::size_t>(c.number - 1) * 128, 128);
      EXPECT_EQ(header_settles(std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()),
                               c.number, c.sender),
                c.settled);
    }
  }
  // An empty control file holds no header.
  ControlFile empty;
  write_file(empty.path, "");
  RecordFile control = RecordFile::open_update(empty.path);
  EXPECT_FALSE(holds_header(control, 1, "CALLER 1"));
  control.close();
}

}  // namespace
}  // namespace telward
