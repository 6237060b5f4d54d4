// The posting's record in the report file: before a posting run writes the
// message text, it appends one intent line to TELWARD.DUP naming the message
// number it is about to take, how many of the file's bytes lie before that
// line, and the sender its header will carry. Once that header is in
// MESSAGE.CTL, every report before the line is in the message base; a run
// that finds the report file left behind reads the line to tell what was
// posted, instead of guessing from the reports' text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telward {

// The intent line's first bytes. No report line can begin so: report lines
// begin with a blank, or are empty, or (a long list line) begin "Using".
inline constexpr std::string_view posting_intent_mark = "@TELWARD-POSTING";
// The longest intent line, without its CR LF.
inline constexpr std::size_t posting_intent_max_size = 127;

struct PostingIntent {
  int message = 0;          // the number the posting takes, 1 to 32767
  std::uint64_t bytes = 0;  // the report file's bytes before the intent line
  std::string sender;       // the header's sender (the line holds its first 31 bytes, as the field does)
  friend bool operator==(const PostingIntent&, const PostingIntent&) = default;
};

// The line, without its CR LF:
//   @TELWARD-POSTING message=42 bytes=1234 sender=4A4F484E20534D495448
// the number and the byte count in decimal, the sender's bytes (cut to the
// header's 31) in upper-case hexadecimal, so that the line is ASCII whatever
// the caller's name holds (never a CR, an LF or an end-of-file mark).
std::string posting_intent_line(const PostingIntent& intent);

// A line of the report file (without its ending) read as an intent line:
// the intent when it is exactly a line posting_intent_line writes (numbers
// without leading zeros, the message 1 to 32767, the byte count fitting 64
// bits, an even count of at most 62 upper-case hexadecimal digits); none for
// anything else. Pure: bytes in, the decision out.
std::optional<PostingIntent> parse_posting_intent(std::string_view line);

// True for every line that begins with the mark, whole or not: such a line
// is the posting's record, never part of a report, and is neither posted nor
// counted as a report line.
inline bool is_posting_intent_line(std::string_view line) { return line.starts_with(posting_intent_mark); }

}  // namespace telward
