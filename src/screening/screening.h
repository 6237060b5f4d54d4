// Screening the caller's number against the banned-number list.
#pragma once

#include <functional>
#include <string_view>

#include "board/caller_record.h"
#include "platform/host_time.h"

namespace telward {

// True when the list line, as read, names the caller's normalised number:
// the line equals the number, or its first n bytes do, n being the line's
// length without leading and trailing blanks.
bool line_matches(std::string_view line, std::string_view number);

// What the screening shows on the console, provided by the run's screens.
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
  std::string_view version_text;
  TimeSource now;
};

// Reads program_dir + "\TELWARD.FON" line by line as a stream, shows each
// line, pauses 1000 units after each, and for every matching line sets
// `banned` and records the incident while the alert is shown. After the list
// the log notice follows when `banned` is set. `on_banned` is called each
// time a line matches, before the incident is written (the run uses it for
// the stop status).
void screen_caller(const CallerRecord& caller, const IncidentSetting& setting,
                   const ScreeningScreens& screens, bool& banned,
                   const std::function<void()>& on_banned = {});

}  // namespace telward
