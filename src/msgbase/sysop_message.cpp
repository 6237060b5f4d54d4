// The sysop message: the message text files under GTMSGS and the posting of
// the incident report as one message from the caller to the sysop.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "board/board_address.h"
#include "text/text.h"
#include "msgbase/message_base.h"
#include "msgbase/text_blocks.h"
#include "host/stop_signals.h"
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

constexpr std::string_view start_mark = "\x18SOM";
// An intent line is read from the scan's head of a line, whole.
static_assert(scanned_head_size > posting_intent_max_size);

// Copies report lines from the report file, in blocks, into the message
// text: each line followed by CR LF whatever its ending was, intent lines
// left out. What is gathered is written once a block's worth is there, so
// that memory stays that of a block however long the report or a line is.
class ReportCopy {
 public:
  ReportCopy(TextWriter& text, std::string_view start) : text_(text) {
    out_.reserve(2 * text_block_size);
    out_.append(start);
    out_.append("\r\n", 2);
    line_mark_ = out_.size();  // the first report line begins after the start line
  }

  void piece(std::string_view bytes) {
    if (skipping_) return;
    out_.append(bytes);
    line_bytes_ += bytes.size();
    if (line_bytes_ < posting_intent_mark.size()) return;
    if (line_bytes_ - bytes.size() < posting_intent_mark.size() &&
        is_posting_intent_line(std::string_view(out_).substr(line_mark_))) {
      out_.resize(line_mark_);
      skipping_ = true;
      return;
    }
    if (out_.size() >= text_block_size) flush();  // a long line, known not to be an intent
  }

  void line_end() {
    if (!skipping_) out_.append("\r\n", 2);
    skipping_ = false;
    line_bytes_ = 0;
    if (out_.size() >= text_block_size) flush();
    line_mark_ = out_.size();
  }

  void finish() { flush(); }

 private:
  void flush() {
    text_.write_whole(out_);
    out_.clear();
    line_mark_ = 0;
  }

  TextWriter& text_;
  std::string out_;
  std::size_t line_mark_ = 0;   // where the current line begins in out_
  std::uint64_t line_bytes_ = 0;
  bool skipping_ = false;       // the current line is an intent line
};

// The start line and the report lines from `from` on, appended to the
// message text. A failure withdraws what was written: the text is in the
// file whole or not at all, as a start line with part of a report behind it
// would pass for a message of its own.
void copy_reports(TextWriter& text, std::string_view start, RecordFile& report, std::uint64_t from) {
  try {
    ReportCopy copy(text, start);
    scan_text_blocks(
        report, from, [&](std::string_view bytes) { copy.piece(bytes); },
        [&](const ScannedLine&) { copy.line_end(); });
    copy.finish();
  } catch (...) {
    withdraw([&] { text.cut_back(); });
    throw;
  }
}

// The report file, opened for reading; it must be there.
RecordFile open_report(std::string_view report_path) {
  std::optional<RecordFile> report = RecordFile::open_shared(report_path);
  if (!report) raise_failure(stop_text::file_not_found, Operation::open_read, report_path, look_up_host_path(report_path).path);
  return std::move(*report);
}

}  // namespace

std::optional<FoundStartLine> find_last_start_line(std::string_view dos_path, std::size_t block_size) {
  std::optional<RecordFile> opened = RecordFile::open_shared(dos_path);
  if (!opened) return std::nullopt;
  std::optional<FoundStartLine> found;
  scan_text_blocks(
      *opened, 0, [](std::string_view) {},
      [&](const ScannedLine& line) {
        if (line.head.starts_with(start_mark)) found = FoundStartLine{line.offset, line.length, std::string(line.head)};
      },
      block_size);
  opened->close();
  return found;
}

namespace {

// The posting's decision over the report file, the control file's part
// given as holds_header(intent): whether the header the intent announced is
// in the base.
template <typename HoldsHeader>
ReportFileState scan_report_file(RecordFile& report, std::size_t block_size, HoldsHeader&& holds_header) {
  ReportFileState state;
  state.size = scan_text_blocks(
      report, 0, [](std::string_view) {},
      [&](const ScannedLine& line) {
        state.ended = line.next > line.offset + line.length;
        if (!is_posting_intent_line(line.head)) {
          ++state.pending_lines;
          return;
        }
        // An intent settles the reports before it once its header is in the
        // base; one that is not where it says it is was not written there.
        const std::optional<PostingIntent> intent =
            line.length == line.head.size() ? parse_posting_intent(line.head) : std::nullopt;
        if (intent && intent->bytes == line.offset && holds_header(*intent)) {
          state.from = line.next;
          state.settled_lines += state.pending_lines;
          state.pending_lines = 0;
        }
      },
      block_size);
  return state;
}

}  // namespace

ReportFileState read_report_file_state(RecordFile& report, RecordFile& control, std::size_t block_size) {
  return scan_report_file(report, block_size,
                          [&](const PostingIntent& intent) { return holds_announced_header(control, intent); });
}

ReportFileState look_at_report_file_state(std::string_view report_path, std::string_view message_dir) {
  std::optional<RecordFile> report = RecordFile::open_shared(report_path);
  if (!report) return {};
  std::optional<RecordFile> control = RecordFile::open_shared(message_control_path(message_dir));
  const ReportFileState state = scan_report_file(*report, text_block_size, [&](const PostingIntent& intent) {
    return control && holds_announced_header(*control, intent);
  });
  if (control) control->close();
  report->close();
  return state;
}

void write_message_text(std::string_view message_dir, std::string_view file_name,
                        std::string_view start, std::string_view program_dir) {
  TextWriter text = TextWriter::open_append(message_text_path(message_dir, file_name));
  RecordFile report = open_report(report_file_path(program_dir));
  copy_reports(text, start, report, 0);
  report.close();
  text.close();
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
  // reading the last record until the header is written, so that two runs
  // never take one number or interleave their texts. It covers the last
  // record and what follows it only: a DOS node reading or locking an older
  // message's record never meets it. Closing releases it.
  RecordFile control = RecordFile::open_update(message_control_path(message_dir));
  control.lock_last_record(message_record_size);
  const int number = next_message_number(control);
  const std::string file_name = message_file_name(number);
  const std::string text_path = message_text_path(message_dir, file_name);
  TextWriter text = TextWriter::open_append(text_path);
  // A posting stopped before its header left its text last in the file: a
  // start line of this number followed only by its own lines. A start line
  // of this number with other messages' texts behind it (a control file
  // that lost its tail) is left alone, and so is every byte after it.
  const std::optional<FoundStartLine> last_start = find_last_start_line(text_path, text_block_size);
  const bool resumes = last_start && last_start->length == start_line(number).size() &&
                       last_start->head == start_line(number);
  // The text file is locked only where this posting writes: from where its
  // text begins, an earlier posting's cut-off text included.
  text.lock_from(resumes ? std::min(last_start->offset, text.start()) : text.start());
  // The intent, the text and the header are one message: a stop signal
  // waits until all are written (not while a lock is waited for: that wait
  // still ends at once). A failure on the way withdraws what was written, so
  // that the report file stays for the next run to post.
  const StopSignalsBlocked held;
  if (resumes) text.cut_back(last_start->offset);

  const std::string report_path = report_file_path(program_dir);
  RecordFile report = open_report(report_path);
  // Opened for appending before it is read: that cuts off an end-of-file
  // mark, and the intent line's byte count is where the line will stand.
  TextWriter intent_writer = TextWriter::open_append(report_path);
  const ReportFileState reports = read_report_file_state(report, control, text_block_size);
  if (reports.pending_lines > 0) {
    // The intent stands on a line of its own: behind a last report line
    // without its ending it would be read as part of that line, posted with
    // it, and never found again, so that line is ended first.
    const std::string_view ending = reports.ended ? "" : "\r\n";
    const PostingIntent intent{number, reports.size + ending.size(), sender};
    try {
      intent_writer.write_whole(std::string(ending) + posting_intent_line(intent) + "\r\n");
      intent_writer.close();
    } catch (...) {
      withdraw([&] { intent_writer.cut_back(); });
      throw;
    }
    const std::uint64_t size_before = control.size();
    try {
      copy_reports(text, start_line(number), report, reports.from);
      posted.number = append_message_header(control, posted.recipient, sender, subject_text, stamp, now);
    } catch (...) {
      withdraw([&] {
        if (control.size() > size_before)
          control.cut(size_before / message_record_size * message_record_size);
      });
      withdraw([&] { text.cut_back(); });
      withdraw([&] { intent_writer.cut_back(); });
      throw;
    }
  }
  intent_writer.close();
  report.close();
  text.close();
  control.close();
  return posted;
}

}  // namespace telward
