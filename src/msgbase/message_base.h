// Posting into the host board's message base: the 128-byte header records of
// MESSAGE.CTL, their numbering, and the message text files.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/host_time.h"
#include "report/posting_protocol.h"

namespace telward {

inline constexpr std::size_t message_record_size = 128;

// The control file, message_dir + "\MESSAGE.CTL": the one place where its
// path is formed.
std::string message_control_path(std::string_view message_dir);
// message_dir + "\GTMSGS", the directory of the message text files, and the
// path of one of them: the one place where they are formed.
std::string message_texts_path(std::string_view message_dir);
std::string message_text_path(std::string_view message_dir, std::string_view file_name);

struct MessageControlRecord {
  std::uint8_t lead = 0;
  std::int16_t number = 0;
  std::string sender;     // text fields of 31 bytes, NUL padded, cut
  std::string recipient;
  std::string subject;
  std::string date_text;  // 8 characters
  std::int16_t net = 0;
  std::string time_text;  // 5 characters
  std::uint8_t weekday = 1;  // 1 = Sunday ... 7 = Saturday
  std::int16_t node = 0;
  std::uint8_t flag = 1;
};

std::array<std::uint8_t, message_record_size> encode_message_record(const MessageControlRecord& record);
std::int16_t message_record_number(std::span<const std::uint8_t> record);  // the number field

struct DateStamp {
  std::string date_text;   // " 3-05-94"
  std::uint8_t weekday;    // 1 to 7
};
DateStamp stamp_date(const DateTime& today);
std::string message_time_text(const DateTime& now);  // "24:15", " 9:05"

// The number a new message takes after a control file whose last whole
// record holds `last` (none: an empty file gives 1); empty when the next
// number would not fit the field or name no message text file (a last number
// of 32767 or a negative one), which stops a posting with "Bad record number".
std::optional<int> next_message_number(std::optional<std::int16_t> last);
inline constexpr int highest_message_number = 32767;

// What message_dir + "\MESSAGE.CTL" holds, read without a lock and without
// creating it: whether it is there, its size, and the last whole record's
// number (none when it holds no whole record). A last record that cannot be
// read whole raises "Input past end of file", as it stops the posting.
struct MessageControlSummary {
  bool found = false;
  std::uint64_t size = 0;
  std::optional<std::int16_t> last_number;
};
MessageControlSummary read_message_control_summary(std::string_view message_dir);
// The same read from the already opened (and locked) control file; raises
// "Bad record number" when the last number is 32767 or negative, and "Input
// past end of file" when the last record cannot be read whole.
int next_message_number(RecordFile& control);

// Whether a 128-byte record is a header of that number and sender (the
// sender cut and padded as the field is written). Pure.
bool header_settles(std::span<const std::uint8_t> record, int number, std::string_view sender);
// Whether the opened control file holds a header of that number and
// sender. Read from the last whole record backwards in blocks, up to the
// first record of a lower number, as numbers rise through the file; every
// read is checked ("Input past end of file" when one comes back short).
bool holds_header(RecordFile& control, int number, std::string_view sender);

// Appends a header with the next number to the already opened (and locked)
// control file; returns the new number. Raises "Bad record number" when the
// last number is 32767 or negative, writing nothing.
int append_message_header(RecordFile& control, std::string_view recipient, std::string_view sender,
                          std::string_view subject, const DateStamp& stamp, const TimeSource& now);

std::string message_file_name(int number);   // "00013.MES"
std::string start_line(int number);          // "\x18SOM2"
// Appends the start line and every report line of the report file (see
// report_file_path; its protocol lines are not report lines), whoever's,
// to the message text file, each ended by CR LF, copied in blocks; on a
// failure the file is cut back.
void write_message_text(std::string_view message_dir, std::string_view file_name,
                        std::string_view start, std::string_view program_dir);

// The last start line (a line beginning with byte 24 and "SOM") of a message
// text file, found by scanning it in blocks of `block_size`: where it begins,
// how long it is and its first bytes; none when the file holds none or is
// not there.
struct FoundStartLine {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string head;  // at most scanned_head_size bytes
};
std::optional<FoundStartLine> find_last_start_line(std::string_view dos_path, std::size_t block_size);

// Whether the message text file of `intent.message` holds, at
// `intent.text`, `intent.length` bytes of `intent.digest`: the text that
// posting wrote. A file that is not there holds none.
bool holds_announced_text(std::string_view message_dir, const PostingIntent& intent);

// Whether message_dir's base holds the header (its number and sender) and
// the text an intent announced: the control file opened read-only and
// shared, a missing one holding none.
bool intent_settled(std::string_view message_dir, const PostingIntent& intent);

// The posting's decision over the report file, taken by telward-check
// without a lock and without creating or changing anything: the report file
// at `report_path` (up to where appending would begin) and message_dir's
// MESSAGE.CTL opened read-only and shared; an owner is live when a run holds
// its mark. A control file that is not there holds no header; a report file
// that is not there holds nothing. Raises as the opens and reads do.
ReportFileState look_at_report_file_state(std::string_view report_path, std::string_view message_dir);

struct PostedMessage {
  int number = 0;
  std::string recipient;
  std::string sender;
  std::uint64_t owner = 0;  // whose reports it carries
};

// Posts the reports of the report file (report_file_path) that are not
// posted yet, as the run that holds the mark `own` (0: a run without
// reports of its own) is to post them: one message to the sysop for each
// owner whose reports it posts (its own, and those of runs that are gone),
// from that owner's caller. Holds an exclusive lock on the control file
// from reading its last record until the last header is written, and the
// report file's content lock as long; the stop signals wait meanwhile. For
// each message, in that order: an intent line appended to the report file,
// the text, the header, which makes the message and settles the owner's
// reports before the intent line. A failure withdraws that message's three
// writes, and the messages made before it stay. A run stopped in between
// left either an intent that settles nothing (its reports are posted again,
// and its text, when it is the last one of its file, is cut off first) or
// one that settles its reports.
std::vector<PostedMessage> post_sysop_messages(std::uint64_t own, std::string_view board_dir,
                                               std::string_view message_dir, std::string_view program_dir,
                                               const TimeSource& now);

}  // namespace telward
