// The sysop message: the message text files under GTMSGS and the posting of
// the incident report as one message from the caller to the sysop.
#include <cstdio>

#include "board/board_address.h"
#include "common/text.h"
#include "msgbase/message_base.h"
#include "platform/stop_signals.h"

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

void write_message_text(std::string_view message_dir, std::string_view file_name,
                        std::string_view start, std::string_view program_dir) {
  TextWriter text = open_append(std::string(message_dir) + "\\GTMSGS\\" + std::string(file_name));
  try {
    write_line(text, start);
    LineReader report = open_line_reader(std::string(program_dir) + "\\TELWARD.DUP");
    std::string line;
    while (read_line(report, line)) write_line(text, line);
    close_reader(report);
    close_writer(text);
  } catch (...) {
    // A message text is written whole or not at all: a start line with part
    // of a report behind it would pass for a message of its own.
    withdraw([&] { cut_text_file(text, text.start); });
    throw;
  }
}

PostedMessage post_sysop_message(std::string_view caller_name, std::string_view board_dir,
                                 std::string_view message_dir, std::string_view program_dir,
                                 const TimeSource& now) {
  const BoardAddress address = find_board_address(board_dir);
  const std::string sysop = find_sysop_name(board_dir, address.address);
  const DateStamp stamp = stamp_date(now());

  PostedMessage posted;
  posted.recipient = std::string(trim_blanks(sysop));
  if (posted.recipient.empty()) posted.recipient = std::string(fallback_recipient);
  const std::string sender(trim_blanks(caller_name));

  // Another node's run may post at the same moment: the lock is held from
  // reading the last record until the text is written, so that two runs never
  // take one number or interleave their texts. Closing releases it.
  RecordFile control = open_records_update(std::string(message_dir) + "\\MESSAGE.CTL");
  lock_exclusive(control);
  // The header and the text are one message: a stop signal waits until both
  // are written, and a failure on the way withdraws the header again, so
  // that no header is left without its text. The report file stays for the
  // next run to post.
  hold_stop_signals();
  try {
    const std::uint64_t size_before = record_file_size(control);
    try {
      posted.number = append_message_header(control, posted.recipient, sender, subject_text, stamp, now);
      write_message_text(message_dir, message_file_name(posted.number), start_line(posted.number), program_dir);
    } catch (...) {
      withdraw([&] {
        if (record_file_size(control) > size_before)
          cut_records(control, size_before / message_record_size * message_record_size);
      });
      throw;
    }
    close_records(control);
  } catch (...) {
    release_stop_signals();
    throw;
  }
  release_stop_signals();
  return posted;
}

}  // namespace telward
