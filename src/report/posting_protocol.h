// The posting protocol of the report file, TELWARD.DUP, which every node of
// an installation shares: its two kinds of protocol line and the one rule
// that reads them, for the run's posting and for telward-check alike.
//
// - Each report is written behind an owner line, in the same write, naming
//   the run that wrote it: an id that the run, while it lives, proves by
//   holding the file's mark of that id (FileMark), and the caller it
//   screened. A live run's reports are that run's to post; those of a run
//   that is gone are posted by the next run that posts, in a message of
//   their own, from their own caller.
// - Before a posting run writes a message's text, it appends an intent line
//   naming what only that posting writes: the message number, the sender,
//   the owner whose reports it carries, where the line itself stands, and
//   where its text starts in the message text file, how long it is and its
//   digest. Once the header of that number and sender and that very text
//   are in the message base, every report of that owner before the line is
//   posted. A damaged or foreign intent settles nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace telward {

// Every protocol line begins so; no report line can (report lines begin
// with a blank, are empty, or, a long list line, begin "Using"). Such a line
// is never posted, nor counted as a report line, whole or not.
inline constexpr std::string_view protocol_mark = "@TELWARD-";
inline constexpr std::string_view owner_mark = "@TELWARD-OWNER";
inline constexpr std::string_view posting_intent_mark = "@TELWARD-POSTING";
inline bool is_protocol_line(std::string_view line) { return line.starts_with(protocol_mark); }
inline bool is_posting_intent_line(std::string_view line) { return line.starts_with(posting_intent_mark); }
// The longest protocol line, without its CR LF.
inline constexpr std::size_t protocol_line_max_size = 230;

// A sender as the lines hold it: its first 31 bytes, as the header's field.
inline constexpr std::size_t sender_field_size = 31;

// The owner line, without its CR LF:
//   @TELWARD-OWNER id=123456789 sender=4A4F484E20534D495448
// the id (1 to highest_mark_id) in decimal, the caller's name (cut to 31
// bytes) in upper-case hexadecimal, so that the line is ASCII whatever the
// name holds.
struct ReportOwner {
  std::uint64_t id = 0;
  std::string sender;
  friend bool operator==(const ReportOwner&, const ReportOwner&) = default;
};
std::string owner_line(const ReportOwner& owner);
std::optional<ReportOwner> parse_owner_line(std::string_view line);

// The digest of a message's text: 64-bit FNV-1a over its bytes.
struct TextDigest {
  std::uint64_t value = 0xCBF29CE484222325ULL;
  std::uint64_t length = 0;
  void add(std::string_view bytes);
};

// The intent line, without its CR LF:
//   @TELWARD-POSTING message=42 bytes=1234 owner=7 text=5678 length=1332
//   digest=89ABCDEF01234567 sender=4A4F484E20534D495448
// (one line): the number in decimal (1 to 32767), the report file's bytes
// before the line, the owner id (0: reports that stand behind no owner
// line), the text's offset and length in the message text file of the
// number, in decimal; the digest in 16 upper-case hexadecimal digits; the
// sender as the owner line holds it. Numbers have no leading zeros.
struct PostingIntent {
  int message = 0;
  std::uint64_t bytes = 0;
  std::uint64_t owner = 0;
  std::uint64_t text = 0;
  std::uint64_t length = 0;
  std::uint64_t digest = 0;
  std::string sender;
  friend bool operator==(const PostingIntent&, const PostingIntent&) = default;
};
std::string posting_intent_line(const PostingIntent& intent);
// The intent when the line is exactly one posting_intent_line writes;
// none for anything else. Pure.
std::optional<PostingIntent> parse_posting_intent(std::string_view line);

// Which owner a report line belongs to, read line by line: an owner line
// makes its id the owner of the lines after it, and a damaged one (a line
// that begins with the owner mark but is not an owner line) makes them
// nobody's (owner 0) until the next owner line; intent lines leave the owner
// as it is. The one rule for the state below and for the posting's copy.
class LineOwnership {
 public:
  // The owner of the lines from where the reading begins.
  explicit LineOwnership(std::uint64_t owner = 0) : owner_(owner) {}
  std::uint64_t owner() const { return owner_; }
  const std::string& sender() const { return sender_; }
  // A protocol line has ended: its first bytes, and whether they are all
  // of it.
  void protocol_line(std::string_view head, bool whole);

 private:
  std::uint64_t owner_ = 0;
  std::string sender_;
};

// The reports of one owner in the report file.
struct OwnerReports {
  std::uint64_t owner = 0;  // 0: lines that stand behind no owner line
  std::string sender;       // its owner line's; for owner 0, see report_sender
  bool live = false;        // a live run other than the one asking holds its mark
  std::uint64_t settled_lines = 0;  // posted already: the posting leaves them
  std::uint64_t pending_lines = 0;  // not posted yet
  std::uint64_t from = 0;           // its pending lines stand from here on
};

// What the report file holds, as a posting decides it: every owner with
// report lines, in the order of their first lines; the bytes read (up to
// where appending begins: an end-of-file mark and what follows it are not
// read); whether the last line has its ending.
struct ReportFileState {
  std::vector<OwnerReports> owners;
  std::uint64_t size = 0;
  bool ended = true;

  // Whether a posting by the run of `own` (0: a run without reports of its
  // own) posts this owner's pending lines: its own, and those of runs that
  // are gone. A live run's reports are that run's.
  static bool posts(const OwnerReports& owner, std::uint64_t own) {
    return owner.pending_lines > 0 && (owner.owner == own || !owner.live);
  }
  // The sums a posting by the run of `own` gives: messages, whole reports
  // and the lines of reports cut short it posts; reports posted already;
  // the whole reports it leaves to live runs; and whether any line of a
  // live run's (posted or not) stands in the file, which keeps the file.
  struct Sums {
    std::uint64_t messages = 0;
    std::uint64_t reports = 0;
    std::uint64_t loose_lines = 0;
    std::uint64_t posted_reports = 0;
    std::uint64_t live_reports = 0;
    bool live_lines = false;
  };
  Sums sums(std::uint64_t own) const;
};

// The questions the rule asks beyond the report file: whether the message
// base holds the header and the text an intent announced, and whether the
// owner's mark is held by a live run other than the one asking.
struct PostingQuestions {
  std::function<bool(const PostingIntent&)> settled;
  std::function<bool(std::uint64_t owner)> live;
};

// Where appending to the report file would begin: its size, or the first
// 0x1A within its last 128 bytes. Read only (Operation::read_record).
std::uint64_t appending_place(RecordFile& report);

// The decision over the report file's bytes up to `end`, read in blocks of
// `block_size`. An intent settles the pending lines of its owner that stand
// before it when it stands where it says (`bytes`) and questions.settled
// says its header and text are there. Raises as the reads do.
ReportFileState read_report_file_state(RecordFile& report, std::uint64_t end, const PostingQuestions& questions,
                                       std::size_t block_size);

// The sender of the reports of owner 0: the caller named on the first
// "  User      : " line among them, else this.
inline constexpr std::string_view unknown_sender = "TELWARD";

}  // namespace telward
