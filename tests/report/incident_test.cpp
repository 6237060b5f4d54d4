// The incident report file and the incident log, compared byte for byte with
// lines built here from their layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "text/text.h"
#include "report/incident.h"
#include "report/posting_protocol.h"
#include "support/fixtures.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

using support::capture_stop;
using support::dos_lines;
using support::lines_of;
using support::moment;
using support::make_directory;
using support::path_exists;
using support::read_file;
using support::ScratchDir;
using support::write_file;

// ---- The layouts, built independently of the program ---------------------

std::string from_hex(std::string_view listing) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < listing.size(); i += 3)
    bytes += static_cast<char>(std::stoi(std::string(listing.substr(i, 2)), nullptr, 16));
  return bytes;
}

const std::string banner_row_1 = from_hex(
    "20 20 20 20 20 20 20 20 20 20 20 20 C4 D2 C4 20 20 20 20 D6 C4 C4 BF 20 D6 C4 C4 BF 20 C4 D2 C4 "
    "20 20 20 20 D6 C4 C4 BF 20 D2 C4 C4 BF 20 D2 C4 C4 BF 20 D2 20 20 C2 20 D6 BF 20 C2 20 D6 C4 C4 BF");
const std::string banner_row_2 = from_hex(
    "20 20 20 20 20 20 20 20 20 20 20 20 20 BA 20 20 20 20 20 BA 20 C4 BF 20 BA 20 20 B3 20 20 BA 20 "
    "20 20 20 20 D3 C4 C4 BF 20 C7 C4 C4 D9 20 C7 C4 C2 D9 20 BA 20 20 B3 20 BA C0 BF B3 20 BA 20 C4 BF");
const std::string banner_row_3 = from_hex(
    "20 20 20 20 20 20 20 20 20 20 20 20 C4 D0 C4 20 20 20 20 D3 C4 C4 D9 20 D3 C4 C4 D9 20 20 D0 20 "
    "20 20 20 20 D3 C4 C4 D9 20 D0 20 20 20 20 D0 20 C1 C4 20 D3 C4 C4 D9 20 D0 20 C0 D9 20 D3 C4 C4 D9");

const std::string version{"1.01\xE1", 5};

std::string rule(std::size_t length) { return std::string(length, '\xC4'); }

std::string hour_minute(const DateTime& t) { return two_digits(t.hour) + ":" + two_digits(t.minute); }
std::string clock_time(const DateTime& t) { return hour_minute(t) + ":" + two_digits(t.second); }

// The 18 report lines: line 2 shows `line_2_time`, line 18 `year`.
std::vector<std::string> report_lines(const CallerRecord& c, const std::string& list_line,
                                      const std::string& long_date, const DateTime& line_2_time, int year) {
  const std::string report_rule = " " + rule(76);
  return {
      report_rule,
      centre_text("On " + long_date + " at " + hour_minute(line_2_time), 79),
      banner_row_1,
      banner_row_2,
      banner_row_3,
      centre_text("Using The BANNED Phone Number : " + list_line, 79),
      report_rule,
      "",
      "  User      : " + c.name,
      "  Address   : " + c.address_line1 + ", " + c.address_line2,
      "  First On  : " + c.first_on_date + " at " + c.first_on_time,
      "  Caller No : " + c.caller_number,
      "  Max Calls : " + c.max_calls,
      "  Birthday  : " + c.birthday,
      "  Phone No  : " + c.phone,
      "",
      report_rule,
      centre_text("TELWARD v" + version + " (c) " + std::to_string(year), 79),
  };
}

// The 14 log lines; the underline spans the date line after its blank.
std::vector<std::string> log_lines(const CallerRecord& c, const std::string& list_line,
                                   const std::string& long_date, const DateTime& time) {
  const std::string date_line = long_date + " At " + clock_time(time);
  return {
      "",
      " " + date_line,
      " " + rule(date_line.size()),
      "",
      " User      : " + c.name,
      " Address   : " + c.address_line1 + ", " + c.address_line2,
      " First On  : " + c.first_on_date + " at " + c.first_on_time,
      " Caller No : " + c.caller_number,
      " Max Calls : " + c.max_calls,
      " Birthday  : " + c.birthday,
      " Phone No  : " + c.phone,
      " BANNED No : " + list_line,
      "",
      " " + rule(78),
  };
}

std::vector<std::string> header_lines(const std::string& short_date) {
  return {" " + rule(78), " " + rule(2) + " TELWARD v" + version + " " + rule(46) + " " + short_date + " " + rule(2)};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Clocks and the run's directories --------------------------------------

TimeSource fixed_clock(const DateTime& t) {
  return [t] { return t; };
}

// Gives the times one after the other, one per reading; the last one again
// when they run out.
TimeSource clock_reading_in_turn(std::vector<DateTime> times) {
  auto next = std::make_shared<std::size_t>(0);
  return [times = std::move(times), next] {
    const DateTime t = times[std::min(*next, times.size() - 1)];
    ++*next;
    return t;
  };
}

struct IncidentDirs {
  ScratchDir root;
  std::string program_dir = root / "QWX";
  std::string log_dir = root / "LOGS";
  IncidentDirs() {
    make_directory(program_dir);
    make_directory(log_dir);
  }
  // The report file without its owner lines, each of which must be one of
  // a run's, in front of every report (18 lines) the run wrote.
  std::string report() const {
    std::string kept;
    std::size_t since_owner = 0;
    bool owned = false;  // lines before the first owner line were there before
    for (const std::string& line : lines_of(read_file(program_dir + "/TELWARD.DUP"), "\r\n")) {
      if (line.starts_with(owner_mark)) {
        EXPECT_TRUE(parse_owner_line(line)) << line;
        if (owned) {
          EXPECT_EQ(since_owner % 18, 0u) << "an owner line inside a report";
        }
        since_owner = 0;
        owned = true;
        continue;
      }
      ++since_owner;
      kept += line + "\r\n";
    }
    return kept;
  }
  std::string log() const { return read_file(log_dir + "/TELWARD.LOG"); }
  // The entries of a log that the first incident found absent: that
  // incident gave it its header first (the one of record_incident's date).
  std::string entries() const {
    const std::string header = dos_lines(header_lines("25/03/1994"));
    const std::string text = log();
    EXPECT_TRUE(text.starts_with(header)) << "the log has no header";
    return text.starts_with(header) ? text.substr(header.size()) : text;
  }
};

void record_incident(const IncidentDirs& dirs, const CallerRecord& caller, std::string_view list_line,
                     std::string_view long_date, const TimeSource& now) {
  ReportHold hold;
  IncidentFiles files = open_incident(dirs.program_dir, dirs.log_dir, long_date, now);
  write_incident(hold, files, caller, list_line, long_date, "25/03/1994", version, now);
  close_incident(files);
}

CallerRecord found_caller() {
  CallerRecord c;
  c.name = "JOHN SMITH";
  c.phone = "025551234";
  c.first_on_date = "12/01/94";
  c.first_on_time = "19:42";
  c.address_line1 = "12 HIGH STREET";
  c.address_line2 = "SPRINGFIELD";
  c.caller_number = "1234";
  c.max_calls = "5";
  c.birthday = "24/12/60";
  return c;
}

CallerRecord unknown_caller() {
  CallerRecord c;
  c.name = "NEW CALLER";
  c.first_on_date = "//";
  c.birthday = "//";
  return c;
}

CallerRecord without_address() {
  CallerRecord c = found_caller();
  c.address_line1.clear();
  c.address_line2.clear();
  return c;
}

// ---- One incident ----------------------------------------------------------

TEST(Incident, ReportAndLogLinesForOneIncident) {
  const std::string friday = "Friday, 25th March 1994";
  const std::string long_list_line = "0255512349999999999999999999999999999999999999";  // 46 bytes
  const struct {
    const char* name;
    CallerRecord caller;
    std::string list_line;
    std::string long_date;
  } cases[] = {
      {"caller found", found_caller(), "025551234", friday},
      {"caller not found: empty fields, dates //", unknown_caller(), "025551234", friday},
      {"empty address lines", without_address(), "025551234", friday},
      {"list line of 46 bytes: centred text of 78", found_caller(), long_list_line, friday},
      {"list line of 47 bytes fills line 6", found_caller(), long_list_line + "7", friday},
      {"list line of 60 bytes is cut in line 6", found_caller(), long_list_line + "77777777777777", friday},
      {"trailing blanks of the list line kept", found_caller(), "0255   ", friday},
      {"long date of 30 bytes", found_caller(), "025551234", "Wednesday, 24th September 2025"},
      {"empty long date", found_caller(), "025551234", ""},
  };
  const DateTime now = moment(1994, 3, 25, 9, 5, 7, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncidentDirs dirs;
    record_incident(dirs, c.caller, c.list_line, c.long_date, fixed_clock(now));
    EXPECT_EQ(dirs.report(), dos_lines(report_lines(c.caller, c.list_line, c.long_date, now, 1994)));
    EXPECT_EQ(dirs.entries(), dos_lines(log_lines(c.caller, c.list_line, c.long_date, now)));
  }
}

TEST(Incident, LineLengthsOfTheLayouts) {
  IncidentDirs dirs;
  const CallerRecord caller = found_caller();  // name 10, address 14 + 11, dates 8 + 5, ...
  record_incident(dirs, caller, "025551234", "Friday, 25th March 1994", fixed_clock(moment(1994, 3, 25, 23, 59, 59, 5)));
  const std::vector<std::size_t> report_lengths = {77, 79, 65, 65, 65, 79, 77, 0, 24, 41, 31, 18, 15, 22, 23, 0, 77, 79};
  const std::vector<std::size_t> log_lengths = {0, 36, 36, 0, 23, 40, 30, 17, 14, 21, 22, 22, 0, 79};
  std::vector<std::size_t> report_seen, log_seen;
  for (const auto& line : lines_of(dirs.report(), "\r\n")) report_seen.push_back(line.size());
  for (const auto& line : lines_of(dirs.entries(), "\r\n")) log_seen.push_back(line.size());
  EXPECT_EQ(report_seen, report_lengths);
  EXPECT_EQ(log_seen, log_lengths);
}

TEST(Incident, EdgeLinesSpelledOut) {
  const std::string friday = "Friday, 25th March 1994";
  const DateTime now = moment(1994, 3, 25, 14, 30, 0, 5);
  const std::string list_47(47, '9');
  const struct {
    const char* name;
    CallerRecord caller;
    std::string list_line;
    std::string long_date;
    std::size_t report_line;  // 1-based; 0 for none
    std::string report_text;
    std::size_t log_line;
    std::string log_text;
  } cases[] = {
      {"47 bytes: line 6 without blanks in front, log line 12 whole", found_caller(), list_47, friday, 6,
       "Using The BANNED Phone Number : " + list_47, 12, " BANNED No : " + list_47},
      {"48 bytes: line 6 cut to 79", found_caller(), list_47 + "8", friday, 6, "Using The BANNED Phone Number : " + list_47, 12,
       " BANNED No : " + list_47 + "8"},
      {"trailing blanks are centred with the text", found_caller(), "12345  ", friday, 6,
       std::string(20, ' ') + "Using The BANNED Phone Number : 12345  " + std::string(20, ' '), 12,
       " BANNED No : 12345  "},
      {"empty address lines", without_address(), "1", friday, 10, "  Address   : , ", 6, " Address   : , "},
      {"report date line shows HH:MM", found_caller(), "1", friday, 2,
       std::string(22, ' ') + "On Friday, 25th March 1994 at 14:30" + std::string(22, ' '), 2,
       " Friday, 25th March 1994 At 14:30:00"},
      {"30-byte long date: log lines 2 and 3 of 43 bytes", found_caller(), "1", "Wednesday, 24th September 2025", 0, "", 3,
       " " + rule(42)},
      {"the last report line", found_caller(), "1", friday, 18,
       std::string(28, ' ') + "TELWARD v1.01\xE1 (c) 1994" + std::string(28, ' '), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncidentDirs dirs;
    record_incident(dirs, c.caller, c.list_line, c.long_date, fixed_clock(now));
    const auto report = lines_of(dirs.report(), "\r\n");
    const auto log = lines_of(dirs.entries(), "\r\n");
    ASSERT_EQ(report.size(), 18u);
    ASSERT_EQ(log.size(), 14u);
    if (c.report_line != 0) {
      EXPECT_EQ(report[c.report_line - 1], c.report_text);
    }
    if (c.log_line != 0) {
      EXPECT_EQ(log[c.log_line - 1], c.log_text);
    }
    if (c.log_line == 3) {
      EXPECT_EQ(log[1].size(), 43u);
    }
  }
}

// ---- Several incidents and existing files -----------------------------------

TEST(Incident, LineBreaksInStoredDetailsBecomeBlanks) {
  // A stored address ending a line and forging a message start line behind
  // it: the report and the log keep their line counts, the bytes in between
  // stay, and no line begins with the start mark.
  CallerRecord caller = found_caller();
  caller.address_line1 = "1 Road\r\x18SOM4\r";
  caller.address_line2 = "\nX";
  IncidentDirs dirs;
  record_incident(dirs, caller, "025551234", "Friday, 25th March 1994", fixed_clock(moment(1994, 3, 25, 9, 5, 7, 5)));
  const auto report = lines_of(dirs.report(), "\r\n");
  const auto log = lines_of(dirs.entries(), "\r\n");
  ASSERT_EQ(report.size(), 18u);
  ASSERT_EQ(log.size(), 14u);
  EXPECT_EQ(report[9], "  Address   : 1 Road \x18SOM4 ,  X");
  EXPECT_EQ(log[5], " Address   : 1 Road \x18SOM4 ,  X");
  for (const auto& line : report) EXPECT_NE(line.rfind("\x18SOM", 0), 0u) << line;
}

TEST(Incident, TwoIncidentsAppendWithTheirOwnTimes) {
  IncidentDirs dirs;
  const std::string long_date = "Tuesday, 31st December 2024";
  write_log_header(dirs.log_dir, version, "31/12/2024");
  // Each incident reads the clock as it opens, for report line 2, for the
  // year of report line 18 and for log line 2; this one passes midnight.
  const std::vector<DateTime> times = {
      moment(2024, 12, 31, 23, 57, 30, 2), moment(2024, 12, 31, 23, 58, 30, 2),
      moment(2024, 12, 31, 23, 59, 30, 2), moment(2025, 1, 1, 0, 0, 30, 3),
      moment(2025, 1, 1, 0, 1, 30, 3),     moment(2025, 1, 1, 0, 2, 30, 3),
      moment(2025, 1, 1, 0, 3, 30, 3),     moment(2025, 1, 1, 0, 4, 30, 3),
  };
  const TimeSource now = clock_reading_in_turn(times);
  const CallerRecord caller = found_caller();
  record_incident(dirs, caller, "025551234", long_date, now);
  record_incident(dirs, caller, "02555", long_date, now);

  const auto expected_report = report_lines(caller, "025551234", long_date, times[1], 2024) +
                               report_lines(caller, "02555", long_date, times[5], 2025);
  EXPECT_EQ(lines_of(dirs.report(), "\r\n").size(), 36u);
  EXPECT_EQ(dirs.report(), dos_lines(expected_report));
  EXPECT_EQ(dirs.log(), dos_lines(header_lines("31/12/2024") + log_lines(caller, "025551234", long_date, times[3]) +
                                  log_lines(caller, "02555", long_date, times[7])));
}

TEST(Incident, AppendsToExistingFilesFromTheirEndOfFileMark) {
  const std::string header = dos_lines(header_lines("01/02/1994"));
  const std::string old_report = dos_lines({"an earlier report"});
  const struct {
    const char* name;
    std::string log_before;
    std::string kept;  // what stays in front of the new entry
  } cases[] = {
      {"log without a mark", header, header},
      {"log ending in 0x1A", header + "\x1A", header},
      {"0x1A and bytes after it in the last 128", header + "\x1A" + "left over", header},
      {"0x1A further back than 128 bytes stays", header + "\x1A" + std::string(200, 'x'),
       header + "\x1A" + std::string(200, 'x') + "\r\n"},
      {"a last entry cut short gets its ending", header + " a cut entr", header + " a cut entr\r\n"},
  };
  const DateTime now = moment(1994, 2, 1, 8, 0, 0, 2);
  const CallerRecord caller = found_caller();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncidentDirs dirs;
    write_file(dirs.log_dir + "/TELWARD.LOG", c.log_before);
    write_file(dirs.program_dir + "/TELWARD.DUP", old_report + "\x1A");
    record_incident(dirs, caller, "1", "D", fixed_clock(now));
    EXPECT_EQ(dirs.log(), c.kept + dos_lines(log_lines(caller, "1", "D", now)));
    EXPECT_EQ(dirs.report(), old_report + dos_lines(report_lines(caller, "1", "D", now, 1994)));
  }
}

// ---- The log header --------------------------------------------------------

TEST(LogHeader, LinesSpelledOut) {
  const std::string line_1 = " " + std::string(78, '\xC4');
  const std::string line_2 = " \xC4\xC4 TELWARD v1.01\xE1 " + std::string(46, '\xC4') + " 25/03/1994 \xC4\xC4";
  EXPECT_EQ(log_header_line(1, version_text, "25/03/1994"), line_1);
  EXPECT_EQ(log_header_line(2, version_text, "25/03/1994"), line_2);
  EXPECT_EQ(log_header_line(2, version_text, "25/03/1994").size(), 79u);
}

TEST(LogHeader, CreatedOnlyWhenTheLogIsAbsentOrEmpty) {
  const struct {
    const char* name;
    const char* log_name;  // the name the log has on the disk; "" when absent
    std::string log_before;
    std::string log_after;
  } cases[] = {
      {"first run: header only", "", "", dos_lines(header_lines("05/03/1994"))},
      {"existing log unchanged", "TELWARD.LOG", dos_lines(header_lines("01/01/1990")) + "\r\n entry\r\n",
       dos_lines(header_lines("01/01/1990")) + "\r\n entry\r\n"},
      // A run stopped between making the log and writing its header.
      {"existing empty log gets its header", "TELWARD.LOG", "", dos_lines(header_lines("05/03/1994"))},
      {"existing log ending in 0x1A unchanged", "TELWARD.LOG", "old\r\n\x1A", "old\r\n\x1A"},
      {"existing log under another case unchanged", "telward.log", "old\r\n", "old\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncidentDirs dirs;
    const std::string path = dirs.log_dir + "/" + (*c.log_name ? c.log_name : "TELWARD.LOG");
    if (*c.log_name) write_file(path, c.log_before);
    write_log_header(dirs.log_dir, version_text, "05/03/1994");
    ASSERT_TRUE(path_exists(path));
    EXPECT_EQ(read_file(path), c.log_after);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dirs.log_dir), {}), 1) << "no second log made";
  }
}

// ---- Failures --------------------------------------------------------------

TEST(LogHeader, ADirectoryInPlaceOfTheLogStops) {
  IncidentDirs dirs;
  make_directory(dirs.log_dir + "/TELWARD.LOG");
  const auto stop = capture_stop([&] { write_log_header(dirs.log_dir, version_text, "05/03/1994"); });
  EXPECT_EQ(stop.text, "Path/File access error");
  EXPECT_EQ(stop.operation, Operation::open_append);
}

TEST(Incident, MissingDirectoriesStopWithPathNotFound) {
  const DateTime now = moment(1994, 3, 25, 9, 5, 7, 5);
  const struct {
    const char* name;
    bool program_dir_missing;
    bool log_dir_missing;
    bool header_step;       // write_log_header instead of an incident
    bool report_left;       // the report file exists after the stop
  } cases[] = {
      {"log directory missing at the header", false, true, true, false},
      {"log directory missing at an incident", false, true, false, true},
      {"program directory missing at an incident", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    const std::string program_dir = root / "QWX";
    const std::string log_dir = root / "LOGS";
    if (!c.program_dir_missing) make_directory(program_dir);
    if (!c.log_dir_missing) make_directory(log_dir);
    const auto stop = capture_stop([&] {
      if (c.header_step) {
        write_log_header(log_dir, version_text, "25/03/1994");
      } else {
        ReportHold hold;
        IncidentFiles files = open_incident(program_dir, log_dir, "D", fixed_clock(now));
        write_incident(hold, files, found_caller(), "1", "D", "25/03/1994", version_text, fixed_clock(now));
        close_incident(files);
      }
    });
    ASSERT_TRUE(stop.raised);
    EXPECT_EQ(stop.text, "Path not found");
    EXPECT_EQ(path_exists(program_dir + "/TELWARD.DUP"), c.report_left);
    // The report file is opened first: without it the log is not touched.
    if (c.program_dir_missing) {
      EXPECT_FALSE(path_exists(log_dir + "/TELWARD.LOG"));
    }
  }
}

}  // namespace
}  // namespace telward
