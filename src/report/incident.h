// The incident report file and the incident log: their layouts, the log's
// header, and the per-incident writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/caller_record.h"
#include "platform/files.h"
#include "platform/host_time.h"

namespace telward {

inline constexpr std::string_view version_text{"1.01\xE1", 5};

// Lines in one incident report of the report file, and in one log entry.
inline constexpr int report_line_count = 18;
inline constexpr int log_entry_line_count = 14;

// The labelled caller lines of a report (indent "  ") or a log entry
// (indent " "), a line break stored in a detail turned into a blank.
std::vector<std::string> caller_detail_lines(std::string_view indent, const CallerRecord& caller);

// Creates log_dir + "\TELWARD.LOG" with its two header lines when it does
// not exist; leaves an existing log alone.
void write_log_header(std::string_view log_dir, std::string_view version, std::string_view short_date);

// One incident, in the three steps between which the alert is shown.
struct IncidentFiles {
  TextWriter report;          // program_dir + "\TELWARD.DUP"
  TextWriter log;             // log_dir + "\TELWARD.LOG"
  std::size_t underline = 0;  // n: the length of long_date + " at " + time
};
IncidentFiles open_incident(std::string_view program_dir, std::string_view log_dir,
                            std::string_view long_date, const TimeSource& now);
// The 18 report lines, then the 14 log lines, each composed (time read) as it
// is written.
void write_incident(IncidentFiles& files, const CallerRecord& caller, std::string_view list_line,
                    std::string_view long_date, std::string_view version, const TimeSource& now);
void close_incident(IncidentFiles& files);

// The lines as composed, for tests and for the writer itself.
std::string log_header_line(int line, std::string_view version, std::string_view short_date);  // line 1 or 2

}  // namespace telward
