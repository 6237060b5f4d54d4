// The sysop message: the message text files under GTMSGS and the posting of
// the incident report as one message from the caller to the sysop.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "board/board_address.h"
#include "common/text.h"
#include "msgbase/message_base.h"
#include "platform/stop_signals.h"
#include "report/incident.h"

namespace telward {
namespace {

constexpr std::string_view subject_text = "My Phone No Is Banned";
// A message is never addressed to nobody: without a sysop name in the node
// list it goes to this name.
constexpr std::string_view fallback_recipient = "SYSOP";

// Undoes part of a posting on the way out of a failure; the failure the run
// stops with is the first one, so a second one met here is not raised.
template <typename Undo>
void withdraw(Undo&& undo) {
  try {
    undo();
  } catch (const Failure&) {
  }
}

}  // namespace

std::string message_file_name(int number) {
  // Ten messages to a file: 1 to 10 in file 1, 11 to 20 in file 2, ...
  const int file_number = (number + 9) / 10;
  char name[16];
  std::snprintf(name, sizeof name, "%05d.MES", file_number);
  return name;
}

std::string start_line(int number) {
  std::string line = "\x18SOM";
  line += static_cast<char>('0' + (number - 1) % 10);
  return line;
}

std::string message_texts_path(std::string_view message_dir) { return std::string(message_dir) + "\\GTMSGS"; }

std::string message_text_path(std::string_view message_dir, std::string_view file_name) {
  return message_texts_path(message_dir) + "\\" + std::string(file_name);
}

namespace {

std::vector<std::string> report_lines(std::string_view program_dir) {
  LineReader report(report_file_path(program_dir));
  std::vector<std::string> lines;
  std::string line;
  while (report.read(line)) lines.push_back(line);
  report.close();
  return lines;
}

// The start line and the lines, written with one write: a message text is
// in the file whole or not at all, as a start line with part of a report
// behind it would pass for a message of its own.
void write_text_whole(TextWriter& text, std::string_view start, std::span<const std::string> lines) {
  std::string block(start);
  block.append("\r\n", 2);
  for (const std::string& line : lines) {
    block.append(line);
    block.append("\r\n", 2);
  }
  try {
    write_whole(text, block);
  } catch (...) {
    withdraw([&] { cut_back(text); });
    throw;
  }
}

// One line of a message text file and the offset of its first byte.
struct PlacedLine {
  std::uint64_t offset = 0;
  std::string text;
};

// The lines of a text file (CR, CR LF or LF endings, as the line reader
// takes them); none when the file is not there.
std::vector<PlacedLine> placed_lines(const std::string& dos_path) {
  std::optional<RecordFile> opened = open_records_shared(dos_path);
  std::vector<PlacedLine> lines;
  if (!opened) return lines;
  std::string bytes(record_file_size(*opened), '\0');
  const std::size_t got =
      read_at(*opened, 0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  bytes.resize(got);
  close_records(*opened);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back({start, bytes.substr(start, end - start)});
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

bool is_start_line(std::string_view line) { return line.starts_with("\x18SOM"); }

// Where message `number` begins in `lines`: the last start line of its
// number, or lines.size() when there is none.
std::size_t find_start(const std::vector<PlacedLine>& lines, int number) {
  std::size_t found = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].text == start_line(number)) found = i;
  return found;
}

// The first start line of message `number` from `from` on, or lines.size().
std::size_t find_first_start(const std::vector<PlacedLine>& lines, int number, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].text == start_line(number)) return i;
  return lines.size();
}

// The text lines of message `number`: those after its start line up to the
// next start line or the end of the file.
std::vector<std::string> message_text(const std::vector<PlacedLine>& lines, std::size_t start) {
  std::vector<std::string> text;
  for (std::size_t i = start + 1; i < lines.size() && !is_start_line(lines[i].text); ++i)
    text.push_back(lines[i].text);
  return text;
}

}  // namespace

void write_message_text(std::string_view message_dir, std::string_view file_name,
                        std::string_view start, std::string_view program_dir) {
  TextWriter text = open_append(message_text_path(message_dir, file_name));
  write_text_whole(text, start, report_lines(program_dir));
  close_writer(text);
}

PostedMessage post_sysop_message(std::string_view caller_name, std::string_view board_dir,
                                 std::string_view message_dir, std::string_view program_dir,
                                 const TimeSource& now, std::size_t leftover_lines) {
  const BoardAddress address = find_board_address(board_dir);
  const std::string sysop = find_sysop_name(board_dir, address.address);
  const DateStamp stamp = stamp_date(now());

  PostedMessage posted;
  posted.recipient = std::string(trim_blanks(sysop));
  if (posted.recipient.empty()) posted.recipient = std::string(fallback_recipient);
  const std::string sender(trim_blanks(caller_name));

  // Another node's run may post at the same moment: the lock is held from
  // reading the last record until the header is written, so that two runs
  // never take one number or interleave their texts. Closing releases it.
  RecordFile control = open_records_update(message_control_path(message_dir));
  lock_exclusive(control);
  // The text and the header are one message: a stop signal waits until both
  // are written. A failure on the way withdraws what was written, so that
  // the report file stays for the next run to post.
  const StopSignalsBlocked held;
  const int number = next_message_number(control);
  const std::string file_name = message_file_name(number);
  TextWriter text = open_append(message_text_path(message_dir, file_name));
  const std::vector<PlacedLine> lines = placed_lines(message_text_path(message_dir, file_name));

  // The last message, for telling reports that were posted already.
  std::vector<std::string> last_text;
  std::size_t after_last = 0;
  if (number > 1) {
    const std::string last_file = message_file_name(number - 1);
    if (last_file == file_name) {
      const std::size_t start = find_start(lines, number - 1);
      if (start < lines.size()) {
        last_text = message_text(lines, start);
        after_last = start + 1;
      }
    } else {
      const std::vector<PlacedLine> last_lines = placed_lines(message_text_path(message_dir, last_file));
      const std::size_t start = find_start(last_lines, number - 1);
      if (start < last_lines.size()) last_text = message_text(last_lines, start);
    }
  }
  // A text of this number without its header was left by a posting that
  // stopped before the header: it goes, with whatever follows it.
  const std::size_t orphan = find_first_start(lines, number, after_last);
  if (orphan < lines.size()) cut_back(text, lines[orphan].offset);

  std::vector<std::string> report = report_lines(program_dir);
  const bool posted_before = !last_text.empty() && leftover_lines >= last_text.size() &&
                             report.size() >= last_text.size() &&
                             std::equal(last_text.begin(), last_text.end(), report.begin());
  if (posted_before) report.erase(report.begin(), report.begin() + static_cast<long>(last_text.size()));
  if (!report.empty()) {
    const std::uint64_t size_before = record_file_size(control);
    write_text_whole(text, start_line(number), report);
    try {
      posted.number = append_message_header(control, posted.recipient, sender, subject_text, stamp, now);
    } catch (...) {
      withdraw([&] {
        if (record_file_size(control) > size_before)
          cut_records(control, size_before / message_record_size * message_record_size);
      });
      withdraw([&] { cut_back(text); });
      throw;
    }
  }
  close_writer(text);
  close_records(control);
  return posted;
}

}  // namespace telward
