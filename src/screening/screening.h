// Screening the caller's number against the banned-number list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/caller_record.h"
#include "platform/files.h"
#include "platform/host_time.h"
#include "report/incident.h"

namespace telward {

// True when the list line, as read, names the caller's normalised number:
// the line equals the number, or its first n bytes do, n being the line's
// length without leading and trailing blanks.
bool line_matches(std::string_view line, std::string_view number);

// What the screening shows on the console, provided by the run's screens.
// screen_caller takes this or any record with the same seven operations
// (the run passes one that calls its screens directly, so that the work
// done for every list line is compiled into the loop).
struct ScreeningScreens {
  std::function<void()> open_screening_window;
  std::function<void(std::string_view phone, std::string_view line)> show_progress;
  std::function<void()> show_alert;    // opens the alert window, shows it and sounds the alarm
  std::function<void()> close_alert;   // closes the alert window
  std::function<void()> close_screening_window;
  std::function<void()> show_log_notice;
  std::function<void(int units)> pause;  // delay_units
};

// What an incident needs besides the caller and the list line.
struct IncidentSetting {
  std::string_view program_dir;   // the incident report file's directory
  std::string_view log_dir;       // the incident log's directory
  std::string_view long_date;
  std::string_view short_date;    // for the log's header, when the log is found empty
  std::string_view version_text;
  TimeSource now;
  ReportHold& report_hold;        // the run's hold on the report file
};

// Reads program_dir + "\TELWARD.FON" line by line as a stream, shows each
// line, pauses 1000 units after each, and for every matching line sets
// `banned` and records the incident while the alert is shown. After the list
// the log notice follows when `banned` is set. `on_banned` is called each
// time a line matches, before the incident is written (the run uses it for
// the stop status).
template <typename Screens>
void screen_caller(const CallerRecord& caller, const IncidentSetting& setting, const Screens& screens, bool& banned,
                   const std::function<void()>& on_banned = {}) {
  constexpr int pause_per_line = 1000;

  screens.open_screening_window();
  LineReader list = open_line_reader(std::string(setting.program_dir) + "\\TELWARD.FON");
  // Each line is looked at where the reader's block holds it, uncopied, so
  // memory stays flat however long the list is.
  std::string_view line;
  while (read_line_view(list, line)) {
    screens.show_progress(caller.phone, line);
    if (line_matches(line, caller.phone)) {
      banned = true;
      if (on_banned) on_banned();
      // Both incident files are open while the alert is on screen, and both
      // are closed again before the next line is read.
      IncidentFiles files =
          open_incident(setting.report_hold, setting.program_dir, setting.log_dir, setting.long_date, setting.now);
      screens.show_alert();
      write_incident(files, caller, line, setting.long_date, setting.short_date, setting.version_text, setting.now);
      screens.close_alert();
      close_incident(files);
    }
    screens.pause(pause_per_line);
  }
  close_reader(list);
  screens.close_screening_window();
  if (banned) screens.show_log_notice();
}

}  // namespace telward
