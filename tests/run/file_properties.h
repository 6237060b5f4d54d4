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

#include <cstddef>
#include <cstdint>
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

// `TELWARD.FON` through the run's own screening loop (the line reader's
// for_each with NumberMatch, as screen_caller runs it) for a caller's
// normalised number: every line is handed out in order, as the reader keeps
// it (its first 32,767 bytes, and whether the rest was all blanks), and the
// lines that match are exactly those the match rule names.
std::string check_screening_list(std::string_view list, std::string_view number);

// `gtuser.bbs` through the current caller's reader: the fields of its first
// line (as the reader keeps it) and the caller's name made of fields 2 and
// 3; an empty file stops with "Input past end of file", a line that lacks a
// separator with "Illegal function call", both naming the file.
std::string check_current_caller(std::string_view file);

// `gt.cnf` through the board configuration's reader: the last "LO" and "SM"
// lines' values (as the reader keeps the lines), which keys had a line, and
// "Path not found" naming the key when either value is missing or empty.
std::string check_board_config(std::string_view file);

// The repeat code of the whole-file inputs: repeat_mark, a 16-bit
// little-endian count C and a 16-bit little-endian length L stand for the
// last L bytes made so far (all of them when fewer), C more times. A few
// bytes of input so reach a 64 KiB block's edge, a line of more than 32,767
// bytes or a second block of 512 user records. The file made is cut at
// `most` bytes: text files at text_expanded_most (past two block edges),
// the user file at user_expanded_most (past its first block), so that an
// input stays quick to check. A mark without its four bytes is kept as it is.
inline constexpr std::string_view repeat_mark = "\xFF\xFE";
inline constexpr std::size_t text_expanded_most = 136 * 1024;
inline constexpr std::size_t user_expanded_most = 320 * 1024;
std::string expanded(std::string_view bytes, std::size_t most = text_expanded_most);
// The code that repeats the last `length` bytes `count` more times.
std::string repeat_code(std::uint16_t count, std::uint16_t length);

// The whole-file fuzz targets, by name. Their inputs: `user_file` the
// caller's name up to the first 0x0A byte, then the file; `screening_list`
// the caller's number up to the first 0x0A byte, then the list;
// `message_base` and `report_file` a 16-bit little-endian length, that many
// bytes of the control file (fewer when the input ends), then the text file
// or the report file; the others the file alone. Every file (each of the
// two files of a two-part input) is expanded (the repeat code above).
inline constexpr const char* file_fuzz_target_names[] = {"user_file",    "message_base", "report_file",
                                                         "incident_log", "banned_list",  "screening_list",
                                                         "current_caller", "board_config"};
// Checks `bytes` as input of the named whole-file target; "unknown target"
// for a name not in the list.
std::string check_file_fuzz_input(std::string_view target, std::string_view bytes);

// Removes the checks' scratch folder, for a fuzz target about to abort on
// a broken promise (an exit that runs no destructor).
void remove_check_scratch();

// The two-part inputs, put together as the targets take them apart.
std::string user_file_input(std::string_view name, std::string_view file);
std::string two_part_input(std::string_view first, std::string_view second);

// Inputs of a whole-file target made by the record writers: the seed corpus
// of its fuzzer, and cases of the suite.
std::vector<std::string> file_fuzz_seeds(std::string_view target);

}  // namespace telward::support
