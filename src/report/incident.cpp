// The incident report file and the incident log: the log's two-line header,
// and one incident written as an 18-line report and a 14-line log entry.
// Every line is composed in order, just before the piece it belongs to is
// written, so a line that shows the time or the year reads the clock then.
// Also the run's hold on the report file, shared by every node, and its
// deletion at the end.
#include "report/incident.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "host/stop_signals.h"
#include "text/text.h"
#include "report/posting_protocol.h"
#include "report/text_blocks.h"

namespace telward {
namespace {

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

// Each report and each log entry is written in one piece: the lines are
// gathered with their CR LF endings first.
void add_line(std::string& block, std::string_view line) {
  block.append(line);
  block.append("\r\n", 2);
}

std::string rule(std::size_t length) { return std::string(length, '\xC4'); }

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
void add_caller_lines(std::string& block, std::string_view indent, const CallerRecord& caller) {
  for (const std::string& line : caller_detail_lines(indent, caller)) add_line(block, line);
}

std::string compose_report(const CallerRecord& caller, std::string_view list_line, std::string_view long_date,
                           std::string_view version, const TimeSource& now) {
  std::string block;
  const std::string report_rule = " " + rule(76);
  add_line(block, report_rule);
  const std::string hour_minute = clock_time(now()).substr(0, 5);
  add_line(block, centre_text(joined({"On ", long_date, " at ", hour_minute}), report_width));
  for (const auto row : banner_rows) add_line(block, row);
  add_line(block, centre_text(joined({"Using The BANNED Phone Number : ", list_line}), report_width));
  add_line(block, report_rule);
  add_line(block, "");
  add_caller_lines(block, "  ", caller);
  add_line(block, "");
  add_line(block, report_rule);
  const std::string year = four_digits(now().year);
  add_line(block, centre_text(joined({"TELWARD v", version, " (c) ", year}), report_width));
  return block;
}

std::string compose_log_entry(std::size_t underline, const CallerRecord& caller, std::string_view list_line,
                              std::string_view long_date, const TimeSource& now) {
  std::string block;
  add_line(block, "");
  add_line(block, joined({" ", long_date, log_time_separator, clock_time(now())}));
  add_line(block, " " + rule(underline));
  add_line(block, "");
  add_caller_lines(block, " ", caller);
  add_line(block, joined({" ", banned_line_label, list_line}));
  add_line(block, "");
  add_line(block, " " + rule(78));
  return block;
}

}  // namespace

std::string report_file_path(std::string_view program_dir) { return std::string(program_dir) + "\\TELWARD.DUP"; }

std::string log_file_path(std::string_view log_dir) { return std::string(log_dir) + "\\TELWARD.LOG"; }

std::size_t count_report_lines(std::string_view dos_path) {
  LineReader reader(dos_path);
  std::size_t lines = 0;
  reader.for_each([&](const LineView& line) {
    if (!is_protocol_line(line.text())) ++lines;
  });
  reader.close();
  return lines;
}

std::vector<std::string> caller_detail_lines(std::string_view indent, const CallerRecord& caller) {
  const auto& label = caller_detail_labels;
  std::vector<std::string> lines{
      joined({indent, label[0], caller.name}),
      joined({indent, label[1], caller.address_line1, ", ", caller.address_line2}),
      joined({indent, label[2], caller.first_on_date, " at ", caller.first_on_time}),
      joined({indent, label[3], caller.caller_number}),
      joined({indent, label[4], caller.max_calls}),
      joined({indent, label[5], caller.birthday}),
      joined({indent, label[6], caller.phone}),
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
  return joined({" ", log_title_front, version, " ", rule(46), " ", short_date, " ", rule(2)});
}

namespace {

std::string log_header(std::string_view version, std::string_view short_date) {
  std::string block;
  add_line(block, log_header_line(1, version, short_date));
  add_line(block, log_header_line(2, version, short_date));
  return block;
}

}  // namespace

void write_log_header(std::string_view log_dir, std::string_view version, std::string_view short_date) {
  const std::string path = log_file_path(log_dir);
  if (file_exists(path) && !file_is_empty(path)) return;
  // The permanent log is never cut; an empty one (another node's run was
  // stopped between making it and writing to it) gets its header here.
  TextWriter log = TextWriter::open_shared_append(path);
  log.append_locked(log_header(version, short_date), {});
  log.close();
}

IncidentFiles open_incident(std::string_view program_dir, std::string_view log_dir, std::string_view long_date,
                            const TimeSource& now) {
  IncidentFiles files;
  files.report_path = report_file_path(program_dir);
  // Opened here so that a report file that cannot be written stops the run
  // before the alert; each report is appended under the lock later.
  TextWriter::open_shared_append(files.report_path).close();
  files.log = TextWriter::open_shared_append(log_file_path(log_dir));
  // The log's underline spans the date line as composed now; the time's
  // width never changes, so it still fits when the line is written.
  files.underline = joined({long_date, " at ", clock_time(now())}).size();
  return files;
}

void write_incident(ReportHold& hold, IncidentFiles& files, const CallerRecord& caller, std::string_view list_line,
                    std::string_view long_date, std::string_view short_date, std::string_view version,
                    const TimeSource& now) {
  const std::string report = compose_report(caller, list_line, long_date, version, now);
  const std::string entry = compose_log_entry(files.underline, caller, list_line, long_date, now);
  // The report file's lock is waited for before the stop signals are held,
  // so that a stop ends a run that waits for another node's append.
  FileHandle content = hold.mark.lock_content(files.report_path);
  std::string block;
  add_line(block, owner_line({hold.mark.id(), std::string(trim_blanks(caller.name))}));
  block.append(report);
  // The report and its log entry are one incident: a stop signal that comes
  // between them waits until both are written. (The log's lock is held by
  // other runs only for a write.)
  const StopSignalsBlocked held;
  hold.mark.write_marked(content, block);
  files.log.append_locked(log_header(version, short_date), entry);
}

void close_incident(IncidentFiles& files) { files.log.close(); }

void end_report_file(ReportHold& hold, std::string_view program_dir,
                     const std::function<bool(const PostingIntent&)>& settled) {
  // The lock's open is the existence test: no file there (any longer) is
  // nothing to delete, any other failure stops the run.
  const std::string path = report_file_path(program_dir);
  FileLock content;
  if (!content.wait_for_existing(path)) return;
  std::optional<RecordFile> report = RecordFile::open_shared(path);
  bool keep = false;
  if (report) {
    const std::uint64_t own = hold.own();
    const PostingQuestions questions{settled,
                                     [&](std::uint64_t owner) { return owner != own && report->mark_held(owner); }};
    const ReportFileState state = read_report_file_state(*report, report->size(), questions, text_block_size);
    for (const OwnerReports& owner : state.owners)
      keep = keep || (owner.pending_lines > 0 && (owner.live || hold.posted));
    report->close();
  }
  if (keep) {
    content.release();
    return;
  }
  content.delete_file();
}

}  // namespace telward
