// The incident report file and the incident log: their layouts, the log's
// header, and the per-incident writer.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/caller_record.h"
#include "host/files.h"
#include "host/host_time.h"
#include "report/posting_protocol.h"

namespace telward {

inline constexpr std::string_view version_text{"1.01\xE1", 5};

// The incident report file, program_dir + "\TELWARD.DUP", and the incident
// log, log_dir + "\TELWARD.LOG": the one place where their paths are formed.
std::string report_file_path(std::string_view program_dir);
std::string log_file_path(std::string_view log_dir);

// The report lines of the report file at `dos_path`: its lines as the line
// reader reads them, the protocol lines (owner and intent lines) not counted
// (Operation::open_read, Operation::read_text).
std::size_t count_report_lines(std::string_view dos_path);

// Lines in one incident report of the report file, and in one log entry.
inline constexpr int report_line_count = 18;
inline constexpr int log_entry_line_count = 14;

// The labels of the caller lines, in their order after the indent; the
// label of the log entry's list line after them; what stands between the
// date and the time on an entry's date line; and the front of the log's
// second header line, before the version. The log reader reads by them.
inline constexpr std::array<std::string_view, 7> caller_detail_labels = {
    "User      : ", "Address   : ", "First On  : ", "Caller No : ",
    "Max Calls : ", "Birthday  : ", "Phone No  : ",
};
inline constexpr std::string_view banned_line_label = "BANNED No : ";
inline constexpr std::string_view log_time_separator = " At ";
inline constexpr std::string_view log_title_front = "\xC4\xC4 TELWARD v";

// The labelled caller lines of a report (indent "  ") or a log entry
// (indent " "), a line break stored in a detail turned into a blank.
std::vector<std::string> caller_detail_lines(std::string_view indent, const CallerRecord& caller);

// Creates log_dir + "\TELWARD.LOG" with its two header lines when it does
// not exist, and gives an empty log its header; leaves any other log alone.
// The header is written with one write under the log's lock, so that it is
// there once, whole, whichever node's run comes first.
void write_log_header(std::string_view log_dir, std::string_view version, std::string_view short_date);

// The run's hold on the report file, which every node of one installation
// shares: its mark, which proves while the run lives that the reports under
// its owner lines are a live run's (see posting_protocol.h). No lock is held
// between the run's appends: each report is written under the file's
// content lock, which is held only for that write, for a posting's
// decision and messages, and for the end's look and deletion.
struct ReportHold {
  FileMark mark;
  bool posted = false;  // the posting step looked at the file (and posted what it was to)
  std::uint64_t own() const { return mark.id(); }
};

// One incident, in the three steps between which the alert is shown.
struct IncidentFiles {
  std::string report_path;    // the report file, made when missing
  TextWriter log;             // the incident log
  std::size_t underline = 0;  // n: the length of long_date + " at " + time
};
// Opens the report file (made when missing) and the incident log for
// appending; neither is locked here.
IncidentFiles open_incident(std::string_view program_dir, std::string_view log_dir, std::string_view long_date,
                            const TimeSource& now);
// The 18 report lines, then the 14 log lines, each composed (time read) in
// order; the report is written behind the run's owner line with one write
// under the report file's content lock (the mark taken first when the run
// holds none on that file), and the log entry with one write under the
// log's lock, after the log's header when the log is empty. A stop signal
// waits until both are written.
void write_incident(ReportHold& hold, IncidentFiles& files, const CallerRecord& caller, std::string_view list_line,
                    std::string_view long_date, std::string_view short_date, std::string_view version,
                    const TimeSource& now);
void close_incident(IncidentFiles& files);

// The end sequence's deletion of the report file: under its content lock,
// deleted unless it holds reports not posted yet of another run that is
// still alive (that run posts them, and its own end deletes the file), or,
// once this run's posting step has looked at the file, reports not posted
// yet of a run that stopped after that look (the next run posts them).
// Reports that settled(intent) says are posted do not keep it; a run that
// never reached its posting step (a missing setting) deletes what runs
// that are gone left, as the end sequence always has.
void end_report_file(ReportHold& hold, std::string_view program_dir,
                     const std::function<bool(const PostingIntent&)>& settled);

// The lines as composed, for tests and for the writer itself.
std::string log_header_line(int line, std::string_view version, std::string_view short_date);  // line 1 or 2

}  // namespace telward
