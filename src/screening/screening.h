// Screening the caller's number against the banned-number list.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text/caller_record.h"
#include "host/files.h"
#include "host/host_time.h"
#include "host/line_scan.h"
#include "report/incident.h"

namespace telward {

// True when the list line, as read, names the caller's normalised number:
// the line equals the number, or its first n bytes do, n being the line's
// length without leading and trailing blanks.
bool line_matches(std::string_view line, std::string_view number);

// program_dir + "\TELWARD.FON", the banned-number list: the one place
// where its path is formed.
std::string list_file_path(std::string_view program_dir);

// line_matches for one number, made once for the list: the usual list line
// is turned away by a length compare and a compare of a word or two.
class NumberMatch {
 public:
  explicit NumberMatch(std::string_view number) noexcept : number_(number) {
    if (number.size() >= 8) {
      first_ = line_scan::load_word(number.data());
      last_ = line_scan::load_word(number.data() + number.size() - 8);
      head_mask_ = ~std::uint64_t{0};
    } else {
      char head[8] = {}, mask[8] = {};
      for (std::size_t i = 0; i < number.size(); ++i) {
        head[i] = number[i];
        mask[i] = '\xFF';
      }
      first_ = line_scan::load_word(head);
      head_mask_ = line_scan::load_word(mask);
    }
  }

  // matches, for a line as the reader hands it out: a line is turned away
  // by one compare of its first eight bytes (the view's guarantee lets them
  // be loaded whatever its size), and only one that begins like the number
  // is looked at further. A line cut by the reader matches when its kept
  // bytes do and the rest was all blanks (a number is far shorter than
  // what the reader keeps).
  bool matches(const LineView& line) const noexcept {
    if ((line.word(0) & head_mask_) != first_) [[likely]] return false;
    return line.rest_blank() && matches(line.text());
  }

  bool matches(std::string_view line) const noexcept {
    // Either way of matching needs the line to begin with the number.
    const std::size_t size = number_.size();
    if (line.size() < size) return false;
    if (size >= 8) {
      if (!line_scan::same_words(line.data(), size, first_, last_, number_.data())) return false;
    } else if (line.substr(0, size) != number_) {
      return false;
    }
    return line.size() == size || begins_unblanked(line, number_);
  }

 private:
  // For a line that begins with the number and goes on: n counts the line
  // without its outer blanks, but the comparison takes the line's first n
  // bytes as they stand, so a leading blank spoils the match.
  static bool begins_unblanked(std::string_view line, std::string_view number) noexcept;

  std::string_view number_;
  std::uint64_t first_ = 0;      // the number's first eight bytes (a shorter number's bytes, then zeros)
  std::uint64_t last_ = 0;       // and its last eight, when it has eight
  std::uint64_t head_mask_ = 0;  // the bytes of a word that first_ holds of the number
};

// The pause after every list line, in delay units.
inline constexpr int pause_per_list_line = 1000;

// What the screening shows on the console: the operations screen_caller
// calls, which the run's screens provide as plain calls (so that the work
// done for every list line is compiled into the loop). progress_line(phone)
// is asked once, after the window opens, for the progress line of that
// number; its writer() is the small value that shows each list line: show
// always, offer only when someone looked at the screen since the last line
// shown (it publishes nothing otherwise), for a line no pause follows. pauses_wait() is asked once: when
// false, no pause is asked for at all, and the lines that match no number
// are only offered.
template <typename Screens>
concept ScreeningScreens = requires(const Screens& screens, std::string_view phone, const LineView& line, int units) {
  screens.open_screening_window();
  screens.progress_line(phone).writer().show(line);
  screens.progress_line(phone).writer().offer(line);
  screens.show_alert();   // opens the alert window, shows it and sounds the alarm
  screens.close_alert();  // closes the alert window
  screens.close_screening_window();
  screens.show_log_notice();
  screens.pause(units);  // delay_units
  { screens.pauses_wait() } -> std::convertible_to<bool>;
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

// Told of each matching list line, by its number in the list (from 1).
using OnBanned = std::function<void(std::uint64_t line_number)>;

// A matching list line's incident: `banned` set, on_banned told, both
// incident files open while the alert is on screen, and both closed again
// before the next line is read. Out of the list loop, so that the loop's
// few values stay in registers.
template <ScreeningScreens Screens>
[[gnu::noinline]] void record_banned_line(const CallerRecord& caller, const IncidentSetting& setting,
                                          const Screens& screens, bool& banned, const OnBanned& on_banned,
                                          std::string_view line, std::uint64_t line_number) {
  banned = true;
  if (on_banned) on_banned(line_number);
  IncidentFiles files = open_incident(setting.program_dir, setting.log_dir, setting.long_date, setting.now);
  screens.show_alert();
  write_incident(setting.report_hold, files, caller, line, setting.long_date, setting.short_date,
                 setting.version_text, setting.now);
  screens.close_alert();
  close_incident(files);
}

// The list loop: each line shown, compared, its match recorded, and the
// pause after it. A function of its own, so that the few values it keeps
// from line to line (the reader's walk, the progress line's publisher, the
// number's words) stay in registers; made twice, for pauses that wait and
// for pauses that do nothing (`Waits` false: no pause is asked at all), the
// choice made once before the first line. Without a pause no frame or hold
// follows a line, so a line that matches nothing is only offered to the
// progress line (drawn when the terminal next looks); a match is always
// shown, before the alert opens over it.
template <bool Waits, typename ProgressWriter, typename Screens, typename OnMatch>
[[gnu::noinline]] void screen_lines(LineReader& list, ProgressWriter progress, const NumberMatch& number_made,
                                    const Screens& screens, const OnMatch& on_match) {
  const NumberMatch number = number_made;  // a copy no one else sees: its words stay in registers
  std::uint64_t line_number = 0;
  list.for_each([&](const LineView& line) {
    ++line_number;
    // The compare first, so that the line's first word is loaded once for
    // it and for the progress line.
    if (!number.matches(line)) [[likely]] {
      if constexpr (Waits)
        progress.show(line);
      else
        progress.offer(line);
    } else {
      progress.show(line);
      on_match(line.text(), line_number);
    }
    if constexpr (Waits) screens.pause(pause_per_list_line);
  });
}

// Reads program_dir + "\TELWARD.FON" line by line as a stream, shows each
// line, pauses 1000 units after each, and for every matching line sets
// `banned` and records the incident while the alert is shown. After the list
// the log notice follows when `banned` is set. `on_banned` is called each
// time a line matches, with the line's number, before the incident is
// written (the run uses it for the stop status and the system log).
template <ScreeningScreens Screens>
void screen_caller(const CallerRecord& caller, const IncidentSetting& setting, const Screens& screens, bool& banned,
                   const OnBanned& on_banned = {}) {
  screens.open_screening_window();
  LineReader list(list_file_path(setting.program_dir));
  // Each line is looked at where the reader's block holds it, uncopied, so
  // memory stays flat however long the list is. What does not change from
  // line to line is made once: the progress line's front, the number's words.
  const auto progress = screens.progress_line(caller.phone);
  const auto on_match = [&](std::string_view line, std::uint64_t line_number) {
    record_banned_line(caller, setting, screens, banned, on_banned, line, line_number);
  };
  if (screens.pauses_wait())
    screen_lines<true>(list, progress.writer(), NumberMatch(caller.phone), screens, on_match);
  else
    screen_lines<false>(list, progress.writer(), NumberMatch(caller.phone), screens, on_match);
  list.close();
  screens.close_screening_window();
  if (banned) screens.show_log_notice();
}

}  // namespace telward
