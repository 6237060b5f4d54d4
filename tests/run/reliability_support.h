// Helpers of the reliability tests (fault sweep, hostile input, signals,
// concurrent nodes): running many processes at once, reading what a run
// left in the board's text files and message base, the stop line, and a
// small parser of the terminal stream the renderer writes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/message_records.h"

namespace telward::support {

// Runs body(0) ... body(count - 1) on a few worker threads. The body must not
// use GoogleTest assertions (they belong to the test's own thread): it
// records what it finds, and the test checks that afterwards.
void parallel_for(std::size_t count, const std::function<void(std::size_t index)>& body,
                  unsigned workers = 8);

// `env` with the fault injector preloaded and its count file set; `fault`
// (TELWARD_FAULT) and `kill` (TELWARD_KILL) when not empty.
std::map<std::string, std::string> under_fault_injector(std::map<std::string, std::string> env,
                                                        const std::string& count_file, const std::string& fault = "",
                                                        const std::string& kill = "");

// ---- Text files ---------------------------------------------------------

// Every decimal digit replaced by '#': lines of two runs compare equal
// although their clocks read different times.
std::string mask_digits(std::string_view text);
bool masked_equal(const std::vector<std::string>& got, const std::vector<std::string>& expected);
// `got` is the beginning (perhaps all, perhaps nothing) of `expected`.
bool masked_prefix(const std::vector<std::string>& got, const std::vector<std::string>& expected);

// What appending did to a text file: `after` must be `before` itself, or
// `before` with its end-of-file mark cut off (the first 0x1A within its last
// 128 bytes and everything behind it) followed by whole CR LF lines.
struct Appended {
  std::string problem;              // empty when the file was only appended to
  std::vector<std::string> lines;   // the whole lines added
};
Appended appended_lines(const std::string& before, const std::string& after);

// The report lines among a report file's lines: the protocol lines (each
// report's owner line, the posting's intent lines) taken out. Each of those
// must be a whole owner or intent line as a run writes it; a line with the
// protocol mark that is not one is named in `problem`.
std::vector<std::string> without_intent_lines(const std::vector<std::string>& lines, std::string& problem);

// ---- The stop line --------------------------------------------------------

// The failure texts a stop can show, as the sysop sees them.
extern const std::vector<std::string> listed_failure_texts;

// Standard error of a stopped run: exactly "\n<text> in module TELWARD  at
// address SSSS:OOOO\nYYYY-MM-DD HH:MM:SS while <operation> <path>\n".
struct StopLine {
  bool found = false;
  std::string text;
  std::string location;  // "SSSS:OOOO"
  std::string time;      // "YYYY-MM-DD HH:MM:SS"
  std::string detail;    // "while <operation> <path>"
};
StopLine parse_stop_line(const std::string& standard_error);
// Standard error without the lines of a clean caller's run that warn of
// what would stop a banned caller's posting ("telward: a banned caller's
// posting would stop ..."); `warnings` counts them.
std::string without_posting_warnings(const std::string& standard_error, std::size_t& warnings);

// ---- The message base -----------------------------------------------------

// The headers of MESSAGE.CTL and the texts of GTMSGS, checked against each
// other: every header's number has its start line in the text file of that
// number, in number order, and no text file holds a start line without a
// header; every text file holds whole lines; the control file whole records.
struct MessageBase {
  std::vector<MessageHeader> headers;
  std::map<int, std::vector<std::string>> bodies;  // number -> lines after its start line
  std::string problem;                             // empty when consistent
};
MessageBase read_message_base(const std::string& message_dir);

// ---- The files of a tree --------------------------------------------------

// Every entry under `root` (relative path -> its bytes; directories and other
// entries are recorded with a marker), for telling what a run changed.
std::map<std::string, std::string> snapshot_tree(const std::string& root);
// The relative paths that were added, removed or changed between two
// snapshots.
std::vector<std::string> changed_paths(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after);

// ---- The terminal stream --------------------------------------------------

// Reads a terminal stream through the terminal model of ansi_decoder.h, as
// the renderer writes it: CSI sequences (colours
// "m", cursor moves "H", "2J", and the private modes 25 and 1049), the bell,
// and UTF-8 text. Anything else is a problem: an ESC that starts no CSI, a
// sequence the renderer does not send, a byte below 0x20 or 0x7F outside a
// sequence (apart from BEL, which is counted), C1 controls or broken UTF-8.
struct AnsiStream {
  std::vector<std::string> problems;
  int bells = 0;
  int characters = 0;
  bool entered = false;          // the stream began with the alternate screen
  bool ends_with_leave = false;  // its last bytes are the leave sequence
  std::u32string text;           // every character drawn, in order
};
// `cut_before_leave`: a signal's leave sequence may follow a frame cut in
// the middle of a sequence or a character; that one cut is not a problem.
AnsiStream read_ansi_stream(std::string_view bytes, bool cut_before_leave = false);

}  // namespace telward::support
