// Reading the incident log back: entries written by the run's own writer
// come back whole, and a broken entry is named by its first line.
#include "report/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/incident.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::dos_lines;
using support::lines_of;
using support::moment;
using support::read_file;
using support::ScratchDir;
using support::write_file;

struct Reading {
  std::vector<LogEntry> entries;
  std::vector<std::uint64_t> damaged;
};

Reading read_log(const std::string& path) {
  Reading reading;
  read_incident_log(
      path, [&](const LogEntry& entry) { reading.entries.push_back(entry); },
      [&](std::uint64_t line) { reading.damaged.push_back(line); });
  return reading;
}

void write_entry(const ScratchDir& dir, const std::string& name, const std::string& list_line, const DateTime& at) {
  CallerRecord caller;
  caller.name = name;
  caller.phone = "025551234";
  const std::string long_date = "Friday, 25th March 1994";
  const TimeSource clock = [at] { return at; };
  ReportHold hold;
  IncidentFiles files = open_incident(dir.path, dir.path, long_date, clock);
  write_incident(hold, files, caller, list_line, long_date, "25/03/1994", version_text, clock);
  close_incident(files);
}

TEST(IncidentLogReader, EntriesOfTheRunsWriterComeBack) {
  ScratchDir dir;
  write_log_header(dir.path, version_text, "25/03/1994");
  write_entry(dir, "JOHN SMITH", "025551234", moment(1994, 3, 25, 9, 5, 7, 5));
  write_entry(dir, "A \x1B[2J NAME\rWITH BREAK", "025551234   ", moment(1994, 3, 25, 23, 59, 59, 5));
  const Reading reading = read_log(dir / "TELWARD.LOG");
  EXPECT_TRUE(reading.damaged.empty());
  ASSERT_EQ(reading.entries.size(), 2u);
  EXPECT_EQ(reading.entries[0].line, 4u);
  EXPECT_EQ(reading.entries[0].name, "JOHN SMITH");
  EXPECT_EQ(reading.entries[0].time, "09:05:07");
  EXPECT_EQ(reading.entries[0].date_text, "Friday, 25th March 1994");
  EXPECT_EQ(reading.entries[0].date.key(), 19940325);
  EXPECT_EQ(reading.entries[0].banned_line, "025551234");
  EXPECT_EQ(reading.entries[0].phone, "025551234");
  EXPECT_EQ(reading.entries[1].line, 18u);
  EXPECT_EQ(reading.entries[1].name, "A \x1B[2J NAME WITH BREAK");
  EXPECT_EQ(reading.entries[1].banned_line, "025551234   ");
}

TEST(IncidentLogReader, BrokenEntriesAndStrayLinesAreNamed) {
  ScratchDir dir;
  write_entry(dir, "JOHN SMITH", "1", moment(1994, 3, 25, 9, 5, 7, 5));
  std::vector<std::string> lines = lines_of(read_file(dir / "TELWARD.LOG"), "\r\n");
  ASSERT_EQ(lines.size(), 2u + 14u);  // the header an incident gives a new log, then the entry
  lines.erase(lines.begin(), lines.begin() + 2);
  std::vector<std::string> file = lines;                     // 1-14 whole
  file.insert(file.end(), lines.begin(), lines.begin() + 8);  // 15-22: cut after "Caller No"
  file.push_back("some junk");                                // 23
  file.push_back("more junk");                                // 24: same run of stray lines
  file.insert(file.end(), lines.begin(), lines.end());        // 25-38 whole
  file.insert(file.end(), lines.begin(), lines.begin() + 3);  // 39-41: the file ends inside an entry
  write_file(dir / "TELWARD.LOG", dos_lines(file));
  const Reading reading = read_log(dir / "TELWARD.LOG");
  EXPECT_EQ(reading.entries.size(), 2u);
  EXPECT_EQ(reading.damaged, (std::vector<std::uint64_t>{16, 23, 40}));
}

TEST(IncidentLogReader, LongDatesAsDates) {
  const struct {
    const char* text;
    int key;
  } cases[] = {
      {"Friday, 25th March 1994", 19940325},
      {"Tuesday, 1st January 1980", 19800101},
      {"Wednesday, 24th September 2025", 20250924},
      {"", 0},
      {"Friday, 25th Maerz 1994", 0},
      {"Friday, 25th March 94", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_long_date(c.text).key(), c.key) << c.text;
}

}  // namespace
}  // namespace telward
