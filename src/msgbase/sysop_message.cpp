// The sysop message: the message text files under GTMSGS and the posting of
// the incident report as one message from the caller to the sysop.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "board/board_address.h"
#include "text/text.h"
#include "msgbase/message_base.h"
#include "pc/failure.h"
#include "report/text_blocks.h"
#include "host/stop_signals.h"
#include "report/incident.h"
#include "report/posting_protocol.h"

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
constexpr std::uint64_t any_owner = UINT64_MAX;
// A protocol line is read from the scan's head of a line, whole.
static_assert(scanned_head_size > protocol_line_max_size);

// Copies one owner's report lines (or every owner's: any_owner) from the
// report file, in blocks, into a message text (or its digest): each line
// followed by CR LF whatever its ending was, the other owners' lines and
// every protocol line left out.
// What is gathered goes to `sink` once a block's worth is there, so that
// memory stays that of a block however long the report or a line is.
template <typename Sink>
class ReportCopy {
 public:
  ReportCopy(Sink& sink, std::string_view start, std::uint64_t owner) : sink_(sink), owner_(owner), ownership_(owner) {
    out_.reserve(2 * text_block_size);
    out_.append(start);
    out_.append("\r\n", 2);
    line_mark_ = out_.size();  // the first report line begins after the start line
  }

  void piece(std::string_view bytes) {
    if (skipping_ || !copied()) return;
    out_.append(bytes);
    line_bytes_ += bytes.size();
    if (line_bytes_ < protocol_mark.size()) return;
    if (line_bytes_ - bytes.size() < protocol_mark.size() &&
        is_protocol_line(std::string_view(out_).substr(line_mark_))) {
      out_.resize(line_mark_);
      skipping_ = true;
      return;
    }
    if (out_.size() >= text_block_size) flush();  // a long line, known not to be a protocol line
  }

  void line_end(const ScannedLine& line) {
    if (is_protocol_line(line.head)) {
      ownership_.protocol_line(line.head, line.length == line.head.size());
    } else if (copied()) {
      out_.append("\r\n", 2);
    }
    skipping_ = false;
    line_bytes_ = 0;
    if (out_.size() >= text_block_size) flush();
    line_mark_ = out_.size();
  }

  void finish() { flush(); }

 private:
  bool copied() const { return owner_ == any_owner || ownership_.owner() == owner_; }
  void flush() {
    sink_(std::string_view(out_));
    out_.clear();
    line_mark_ = 0;
  }

  Sink& sink_;
  const std::uint64_t owner_;
  LineOwnership ownership_;
  std::string out_;
  std::size_t line_mark_ = 0;   // where the current line begins in out_
  std::uint64_t line_bytes_ = 0;
  bool skipping_ = false;       // the current line is a protocol line
};

// The start line and the owner's pending report lines, up to `end`, given
// to sink(bytes) piece by piece.
template <typename Sink>
void copy_reports(Sink& sink, std::string_view start, RecordFile& report, const OwnerReports& owner,
                  std::uint64_t end) {
  ReportCopy<Sink> copy(sink, start, owner.owner);
  scan_text_range(
      report, owner.from, end, [&](std::string_view bytes) { copy.piece(bytes); },
      [&](const ScannedLine& line) { copy.line_end(line); });
  copy.finish();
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

void write_message_text(std::string_view message_dir, std::string_view file_name,
                        std::string_view start, std::string_view program_dir) {
  TextWriter text = TextWriter::open_append(message_text_path(message_dir, file_name));
  RecordFile report = open_report(report_file_path(program_dir));
  OwnerReports every;
  every.owner = any_owner;
  const auto write_text = [&](std::string_view bytes) { text.write_whole(bytes); };
  try {
    copy_reports(write_text, start, report, every, report.size());
  } catch (...) {
    withdraw([&] { text.cut_back(); });
    throw;
  }
  report.close();
  text.close();
}

bool holds_announced_text(std::string_view message_dir, const PostingIntent& intent) {
  std::optional<RecordFile> text = RecordFile::open_shared(message_text_path(message_dir, message_file_name(intent.message)));
  if (!text) return false;
  const std::uint64_t size = text->size();
  bool holds = false;
  if (intent.text <= size && intent.length <= size - intent.text) {
    TextDigest digest;
    std::vector<std::uint8_t> block(text_block_size);
    for (std::uint64_t at = intent.text; at < intent.text + intent.length;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), intent.text + intent.length - at));
      text->read_counted_at(at, std::span(block.data(), count));
      digest.add(std::string_view(reinterpret_cast<const char*>(block.data()), count));
      at += count;
    }
    holds = digest.value == intent.digest && digest.length == intent.length;
  }
  text->close();
  return holds;
}

namespace {

// What settles an intent, asked of the base: the header of its number and
// sender, and the very text it announced.
bool holds_message(RecordFile& control, std::string_view message_dir, const PostingIntent& intent) {
  return holds_header(control, intent.message, intent.sender) && holds_announced_text(message_dir, intent);
}

}  // namespace

bool intent_settled(std::string_view message_dir, const PostingIntent& intent) {
  std::optional<RecordFile> control = RecordFile::open_shared(message_control_path(message_dir));
  if (!control) return false;
  const bool held = holds_message(*control, message_dir, intent);
  control->close();
  return held;
}

ReportFileState look_at_report_file_state(std::string_view report_path, std::string_view message_dir) {
  std::optional<RecordFile> report = RecordFile::open_shared(report_path);
  if (!report) return {};
  std::optional<RecordFile> control = RecordFile::open_shared(message_control_path(message_dir));
  const PostingQuestions questions{
      [&](const PostingIntent& intent) {
        return control && holds_message(*control, message_dir, intent);
      },
      [&](std::uint64_t owner) { return report->mark_held(owner); }};
  const ReportFileState state = read_report_file_state(*report, appending_place(*report), questions, text_block_size);
  if (control) control->close();
  report->close();
  return state;
}

namespace {

// What one posting shares between its messages.
struct Posting {
  RecordFile& control;
  RecordFile& report;
  std::string_view message_dir;
  std::string_view report_path;
  std::string recipient;
  DateStamp stamp;
  const TimeSource& now;
  std::uint64_t reports_end = 0;  // the report lines end here; intents follow
  TextWriter& intents;            // the report file, for the intent lines
};

// One owner's pending reports as one message: intent, text, header.
PostedMessage post_owner(Posting& posting, const OwnerReports& owner) {
  const int number = next_message_number(posting.control);
  const std::string text_path = message_text_path(posting.message_dir, message_file_name(number));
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

  TextDigest digest;
  const auto add_to_digest = [&](std::string_view bytes) { digest.add(bytes); };
  copy_reports(add_to_digest, start_line(number), posting.report, owner, posting.reports_end);

  // The intent stands on a line of its own: behind a last report line
  // without its ending it would be read as part of that line, posted with
  // it, and never found again, so the writer ends that line first.
  TextWriter& intent_writer = posting.intents;
  intent_writer.start_here();
  const PostingIntent intent{number,        intent_writer.text_start(), owner.owner, text.text_start(),
                             digest.length, digest.value,               owner.sender};
  // The intent's writer stays open until the header is written: a failure
  // on the way takes the line back through it, so that no line announces a
  // text that was withdrawn.
  const std::uint64_t size_before = posting.control.size();
  PostedMessage posted{0, posting.recipient, owner.sender, owner.owner};
  try {
    intent_writer.write_whole(posting_intent_line(intent) + "\r\n");
    const auto write_text = [&](std::string_view bytes) { text.write_whole(bytes); };
    copy_reports(write_text, start_line(number), posting.report, owner, posting.reports_end);
    posted.number = append_message_header(posting.control, posting.recipient, owner.sender, subject_text,
                                          posting.stamp, posting.now);
  } catch (...) {
    withdraw([&] {
      if (posting.control.size() > size_before)
        posting.control.cut(size_before / message_record_size * message_record_size);
    });
    withdraw([&] { text.cut_back(); });
    withdraw([&] { intent_writer.cut_back(); });
    throw;
  }
  text.close();
  return posted;
}

}  // namespace

std::vector<PostedMessage> post_sysop_messages(std::uint64_t own, std::string_view board_dir,
                                               std::string_view message_dir, std::string_view program_dir,
                                               const TimeSource& now) {
  const BoardAddress address = find_board_address(board_dir);
  const std::string sysop = find_sysop_name(board_dir, address.address);
  std::string recipient(trim_blanks(sysop));
  if (recipient.empty()) recipient = std::string(fallback_recipient);

  // Another node's run may post at the same moment: the lock is held from
  // reading the last record until the last header is written, so that two
  // runs never take one number, interleave their texts or post one report
  // twice. It covers the last record and what follows it only: a DOS node
  // reading or locking an older message's record never meets it. Closing
  // releases it.
  RecordFile control = RecordFile::open_update(message_control_path(message_dir));
  control.lock_last_record(message_record_size);
  // A base that can take no further message stops the posting before
  // anything is written.
  next_message_number(control);
  // The report file's content lock, for the decision and the intents: no
  // run appends or deletes meanwhile.
  const std::string report_path = report_file_path(program_dir);
  FileLock content;
  if (!content.wait_for_existing(report_path))
    raise_failure(stop_text::file_not_found, Operation::open_read, report_path, look_up_host_path(report_path).path);
  RecordFile report = open_report(report_path);
  // Opened for appending before it is read: that cuts off an end-of-file
  // mark, once, so that the size read is where the reports end.
  TextWriter intents = TextWriter::open_append(report_path);
  const PostingQuestions questions{
      [&](const PostingIntent& intent) {
        return holds_message(control, message_dir, intent);
      },
      [&](std::uint64_t owner) { return owner != own && report.mark_held(owner); }};
  const ReportFileState state = read_report_file_state(report, report.size(), questions, text_block_size);
  Posting posting{control, report, message_dir, report_path, recipient, stamp_date(now()), now, state.size, intents};
  std::vector<PostedMessage> posted;
  for (const OwnerReports& owner : state.owners)
    if (ReportFileState::posts(owner, own)) posted.push_back(post_owner(posting, owner));
  intents.close();
  report.close();
  content.release();
  control.close();
  return posted;
}

}  // namespace telward
