// The banned-number list: the match rule and the screening loop that shows
// each line, records an incident for every match and pauses after each line.
#include "screening/screening.h"

#include <string>

#include "platform/files.h"
#include "report/incident.h"
#include "screening/phone.h"

namespace telward {

bool line_matches(std::string_view line, std::string_view number) {
  // Either way of matching needs the line to begin with the number: most
  // lines are turned away here, within their first few bytes.
  if (line.size() < number.size()) return false;
  for (std::size_t i = 0; i < number.size(); ++i)
    if (line[i] != number[i]) return false;
  if (line.size() == number.size()) return true;
  // n counts the line without its outer blanks, but the comparison takes the
  // line's first n bytes as they stand, so a leading blank spoils the match.
  const std::size_t n = trim_blanks(line).size();
  return line == number || line.substr(0, n) == number;
}

void screen_caller(const CallerRecord& caller, const IncidentSetting& setting,
                   const ScreeningScreens& screens, bool& banned,
                   const std::function<void()>& on_banned) {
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
      IncidentFiles files = open_incident(setting.program_dir, setting.log_dir, setting.long_date, setting.now);
      screens.show_alert();
      write_incident(files, caller, line, setting.long_date, setting.version_text, setting.now);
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
