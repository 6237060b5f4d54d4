// The incident report file and the incident log: the log's two-line header,
// and one incident written as an 18-line report and a 14-line log entry.
// Every line is composed when it is written, so a line that shows the time
// or the year reads the clock at that moment.
#include "report/incident.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "console/console.h"

namespace telward {
namespace {

constexpr std::string_view report_file_tail = "\\TELWARD.DUP";
constexpr std::string_view log_file_tail = "\\TELWARD.LOG";
constexpr int report_width = 79;

// The three rows of block letters of the report, written from their bytes.
constexpr std::string_view banner_rows[3] = {
    "            \xC4\xD2\xC4    \xD6\xC4\xC4\xBF \xD6\xC4\xC4\xBF \xC4\xD2\xC4    \xD6\xC4\xC4\xBF"
    " \xD2\xC4\xC4\xBF \xD2\xC4\xC4\xBF \xD2  \xC2 \xD6\xBF \xC2 \xD6\xC4\xC4\xBF",
    "             \xBA     \xBA \xC4\xBF \xBA  \xB3  \xBA     \xD3\xC4\xC4\xBF \xC7\xC4\xC4\xD9"
    " \xC7\xC4\xC2\xD9 \xBA  \xB3 \xBA\xC0\xBF\xB3 \xBA \xC4\xBF",
    "            \xC4\xD0\xC4    \xD3\xC4\xC4\xD9 \xD3\xC4\xC4\xD9  \xD0     \xD3\xC4\xC4\xD9"
    " \xD0    \xD0 \xC1\xC4 \xD3\xC4\xC4\xD9 \xD0 \xC0\xD9 \xD3\xC4\xC4\xD9",
};

std::string rule(std::size_t length) { return std::string(length, '\xC4'); }

std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// HH:MM:SS, 24-hour clock.
std::string clock_time(const DateTime& time) {
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" + two_digits(time.second);
}

std::string four_digits(int year) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", year % 10000);
  return text;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const auto part : parts) text.append(part);
  return text;
}

// The labelled caller lines, shared by both layouts; only the indent differs.
void write_caller_lines(TextWriter& file, std::string_view indent, const CallerRecord& caller) {
  for (const std::string& line : caller_detail_lines(indent, caller)) write_line(file, line);
}

void write_report(TextWriter& report, const CallerRecord& caller, std::string_view list_line,
                  std::string_view long_date, std::string_view version, const TimeSource& now) {
  const std::string report_rule = " " + rule(76);
  write_line(report, report_rule);
  const std::string hour_minute = clock_time(now()).substr(0, 5);
  write_line(report, centre_text(joined({"On ", long_date, " at ", hour_minute}), report_width));
  for (const auto row : banner_rows) write_line(report, row);
  write_line(report, centre_text(joined({"Using The BANNED Phone Number : ", list_line}), report_width));
  write_line(report, report_rule);
  write_line(report, "");
  write_caller_lines(report, "  ", caller);
  write_line(report, "");
  write_line(report, report_rule);
  const std::string year = four_digits(now().year);
  write_line(report, centre_text(joined({"TELWARD v", version, " (c) ", year}), report_width));
}

void write_log_entry(TextWriter& log, std::size_t underline, const CallerRecord& caller,
                     std::string_view list_line, std::string_view long_date, const TimeSource& now) {
  write_line(log, "");
  write_line(log, joined({" ", long_date, " At ", clock_time(now())}));
  write_line(log, " " + rule(underline));
  write_line(log, "");
  write_caller_lines(log, " ", caller);
  write_line(log, joined({" BANNED No : ", list_line}));
  write_line(log, "");
  write_line(log, " " + rule(78));
}

}  // namespace

std::vector<std::string> caller_detail_lines(std::string_view indent, const CallerRecord& caller) {
  std::vector<std::string> lines{
      joined({indent, "User      : ", caller.name}),
      joined({indent, "Address   : ", caller.address_line1, ", ", caller.address_line2}),
      joined({indent, "First On  : ", caller.first_on_date, " at ", caller.first_on_time}),
      joined({indent, "Caller No : ", caller.caller_number}),
      joined({indent, "Max Calls : ", caller.max_calls}),
      joined({indent, "Birthday  : ", caller.birthday}),
      joined({indent, "Phone No  : ", caller.phone}),
  };
  // A caller's stored details may hold CR or LF bytes. Written as they are
  // they would split a line in two, and a part beginning with the message
  // start mark would pass, once posted, for a message of its own: each
  // becomes a blank, so that one labelled line stays one line.
  for (std::string& line : lines)
    for (char& byte : line)
      if (byte == '\r' || byte == '\n') byte = ' ';
  return lines;
}

std::string log_header_line(int line, std::string_view version, std::string_view short_date) {
  if (line == 1) return " " + rule(78);
  return joined({" ", rule(2), " TELWARD v", version, " ", rule(46), " ", short_date, " ", rule(2)});
}

void write_log_header(std::string_view log_dir, std::string_view version, std::string_view short_date) {
  const std::string path = std::string(log_dir) + std::string(log_file_tail);
  if (file_exists(path)) return;
  // The permanent log is never cut: when it is there after all (another
  // node's run made it meanwhile, or the existence test could not open it),
  // it is left as it is.
  NewTextFile log = create_new_text_file(path);
  if (!log.created) return;
  write_line(log.writer, log_header_line(1, version, short_date));
  write_line(log.writer, log_header_line(2, version, short_date));
  close_writer(log.writer);
}

IncidentFiles open_incident(std::string_view program_dir, std::string_view log_dir,
                            std::string_view long_date, const TimeSource& now) {
  IncidentFiles files;
  files.report = open_append(std::string(program_dir) + std::string(report_file_tail));
  files.log = open_append(std::string(log_dir) + std::string(log_file_tail));
  // The log's underline spans the date line as composed now; the time's
  // width never changes, so it still fits when the line is written.
  files.underline = joined({long_date, " at ", clock_time(now())}).size();
  return files;
}

void write_incident(IncidentFiles& files, const CallerRecord& caller, std::string_view list_line,
                    std::string_view long_date, std::string_view version, const TimeSource& now) {
  write_report(files.report, caller, list_line, long_date, version, now);
  write_log_entry(files.log, files.underline, caller, list_line, long_date, now);
}

void close_incident(IncidentFiles& files) {
  close_writer(files.report);
  close_writer(files.log);
}

}  // namespace telward
