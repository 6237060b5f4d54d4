// What the readers of whole board files must do with any bytes such a file
// can hold, written out independently of the program's code: the seeded
// random test of the normal suite and the libFuzzer targets both check these.
//
// Each check writes the file into a scratch folder of its own, runs the
// program's reader on it, and returns an empty text when the reader kept its
// promise, else a description of what went wrong. Every check also holds the
// reader to leaving the board's files as they were (the posting: to changing
// only the two files it writes) and to raising nothing but the run's Failure
// where it may raise one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telward::support {

// `_user.ctl` holding `file` (any length: a trailing partial record is never
// read) and a caller's name: the lookup finds the first whole record whose
// name field holds the name followed only by NUL bytes or blanks, reports its
// number and hands its eight fields over; when none does, "not found" (record
// 0) and the caller's record as it was.
std::string check_user_file(std::string_view file, std::string_view name);

// `MESSAGE.CTL` holding `control` and the message text file of the next
// number holding `text`, and a posting of a three-line report: the next
// number is the last whole record's number plus one (1 for a file without
// one); a last number of 32767 or a negative one stops the posting with "Bad
// record number" and changes nothing. Otherwise the header goes after the
// last whole record (over a partial one), and the text file keeps its bytes
// up to an end-of-file mark in its last 128 bytes, less the recovery's cut:
// a killed posting's text, found as the file's last start line being the
// new number's, goes; anything else is kept. The new message's start line and
// the report lines follow, and the report file gains the intent line (on a
// line of its own: a last report line without its ending is ended first).
std::string check_message_base(std::string_view control, std::string_view text);

// `TELWARD.DUP` holding `report`, with `MESSAGE.CTL` holding `control` and
// the texts of messages 1 to 3: what is posted is every report line after
// the last intent line that stands where it says it stands and whose header
// (its number and sender) the control file holds; what came before is
// already posted. Lines that begin with the intent mark are never posted.
// Nothing to post: number 0, and nothing written but an end-of-file mark cut
// off; else as check_message_base.
std::string check_report_file(std::string_view control, std::string_view report);

// `TELWARD.LOG` for `telward-check log`: the summary counts every whole
// entry (date line, its underline, a blank line, the eight labelled lines),
// each banned line with its hits and callers, and the first line of every
// entry that breaks off and of every run of lines that belong to no entry;
// every byte of the log that is shown is shown escaped (no control byte, no
// byte outside valid UTF-8, in the checklist and in the JSON document).
std::string check_incident_log(std::string_view log);

// `TELWARD.FON` for `telward-check list`: the line count and the line
// endings; each line that can never match (a control byte in it among the
// reasons), each blank line, each line that repeats an earlier one's number,
// as the match rule has it; every byte shown escaped; and the `--normalised`
// list: the lines but the blank ones, each that can match as it was, each
// that cannot as the form offered or as it was, with the list's most common
// line ending; normalising it again gives it unchanged.
std::string check_banned_list(std::string_view list);

// The whole-file fuzz targets, by name. Their inputs: `user_file` the
// caller's name up to the first 0x0A byte, then the file; `message_base`
// and `report_file` a 16-bit little-endian length, that many bytes of the
// control file (fewer when the input ends), then the text file or the report
// file; the others the file alone.
inline constexpr const char* file_fuzz_target_names[] = {"user_file", "message_base", "report_file", "incident_log",
                                                         "banned_list"};
// Checks `bytes` as input of the named whole-file target; "unknown target"
// for a name not in the list.
std::string check_file_fuzz_input(std::string_view target, std::string_view bytes);

// The two-part inputs, put together as the targets take them apart.
std::string user_file_input(std::string_view name, std::string_view file);
std::string two_part_input(std::string_view first, std::string_view second);

// Inputs of a whole-file target made by the record writers: the seed corpus
// of its fuzzer, and cases of the suite.
std::vector<std::string> file_fuzz_seeds(std::string_view target);

}  // namespace telward::support
