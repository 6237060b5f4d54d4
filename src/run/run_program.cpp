// The run sequence and its stop on failure.
#include "run/run_program.h"

#include <algorithm>
#include <cstdio>

#include "board/current_caller.h"
#include "board/user_control.h"
#include "text/text.h"
#include "dates/daytime.h"
#include "msgbase/message_base.h"
#include "msgbase/posting_paths.h"
#include "host/files.h"
#include "host/host_console.h"
#include "host/process.h"
#include "host/stop_signals.h"
#include "host/system_log.h"
#include "host/terminal_device.h"
#include "report/incident.h"
#include "screening/screening.h"
#include "run/system_log_lines.h"

namespace telward {
namespace {

// Runs one step; a failure leaving it carries the step's number.
template <typename Body>
void in_step(RunStep step, Body&& body) {
  const auto number = static_cast<std::uint16_t>(step);
  try {
    body();
  } catch (Failure& failure) {
    if (failure.step == 0) failure.step = number;
    throw;
  } catch (...) {
    Failure failure = failure_of(std::current_exception());
    failure.step = number;
    throw failure;
  }
}

// The run's screens as the screening loop calls them: plain calls, so that
// the work done for every list line (the progress line and the pause) is
// compiled into the loop, and what does not change from line to line
// (the progress line's front, whether a pause waits) settled once.
struct RunScreeningScreens {
  RunScreen& screen;
  const std::string& caller_name;
  const bool waits = telward::pauses_wait(screen.console);
  bool pauses_wait() const { return waits; }
  void open_screening_window() const { telward::open_screening_window(screen); }
  ProgressLine progress_line(std::string_view phone) const { return ProgressLine(screen, phone); }
  void show_alert() const { telward::show_alert(screen); }
  void close_alert() const { telward::close_alert(screen); }
  void close_screening_window() const { telward::close_screening_window(screen); }
  void show_log_notice() const { telward::show_log_notice(screen, caller_name); }
  void pause(int units) const { wait_or_hold(screen.console, units); }
};

}  // namespace

void set_exit_code(RunValues& values, int value) { values.exit_code = value & 0xFF; }

void finish_run(RunScreen& screen, const RunHost& host, RunValues& values) {
  in_step(RunStep::end_of_run, [&] {
    // Without a program directory there is no report file to clean up: the
    // path would name the root directory's.
    // Reports of a live run that are posted already do not keep the file:
    // the base says which, when the run got as far as naming it.
    const std::string& message_dir = values.settings.message_dir;
    const auto settled = [&](const PostingIntent& intent) {
      return !message_dir.empty() && intent_settled(message_dir, intent);
    };
    if (!values.settings.program_dir.empty())
      end_report_file(values.report_hold, values.settings.program_dir, settled);
    if (values.mouse_present) mouse_hide(screen.console);
    clock_switch(screen.console, 0);
    clear_console(screen);
    show_credits(screen, version_text, host.now().year);
    set_exit_code(values, values.banned ? 1 : 0);
    clear_console(screen);
  });
}

int run_sequence(RunScreen& screen, const RunHost& host, RunValues& values) {
  Console& console = screen.console;

  in_step(RunStep::today, [&] {
    const DateTime today = host.now();
    values.short_date = two_digits(today.day) + "/" + two_digits(today.month) + "/" + std::to_string(today.year);
    values.long_date = long_date_text(today.day, today.month, today.year);
  });
  // The pass flag goes before any board file is read: a flag an earlier
  // caller's run left must never let this one in, whatever stops this run.
  values.pass_flag = host.environment("TELWARD_PASS_FLAG");
  if (!values.pass_flag.empty()) in_step(RunStep::pass_flag, [&] { remove_if_present(values.pass_flag); });

  // A missing setting: its notice, then straight to the end sequence. The
  // status says that nothing was screened, so that a logon script never
  // takes the caller for a clean one.
  const auto end_for_missing = [&](std::string_view variable) {
    values.missing_variable = variable;
    show_setting_error(screen, variable);
    delay_units(console, 3000);
    finish_run(screen, host, values);
    set_exit_code(values, 2);
    return values.exit_code;
  };
  values.settings.program_dir = host.environment("QWXPATH");
  if (values.settings.program_dir.empty()) return end_for_missing("QWXPATH");
  values.settings.board_dir = host.environment("GTPATH");
  if (values.settings.board_dir.empty()) return end_for_missing("GTPATH");
  in_step(RunStep::board_configuration, [&] { read_board_config(values.settings); });

  in_step(RunStep::preparations, [&] {
    values.mouse_present = mouse_reset(console) != 0;
    values.version = version_text;
    // The colours were made before step 1, so that the credits after a
    // missing setting are drawn in them too.
    values.banned = false;
    clock_configure(console, {.hour24 = false, .seconds = true, .interval = 0, .row = 9, .column = 58,
                              .attribute = text_attribute(15, 5)});
  });
  in_step(RunStep::clear_console, [&] { clear_console(screen); });
  in_step(RunStep::current_caller, [&] { read_current_caller(values.settings.board_dir, values.caller); });
  in_step(RunStep::main_screen, [&] {
    draw_main_screen(screen, values.short_date, values.version);
    clock_switch(console, 1);
    show_current_user(screen, values.caller.name);
  });
  in_step(RunStep::caller_details, [&] { find_user_details(values.settings.board_dir, values.caller); });
  in_step(RunStep::clean_details, [&] {
    finish_caller_record(values.caller, [&](std::string_view name, std::string_view phone) {
      show_phone_notice(screen, name, phone);
    });
  });
  in_step(RunStep::log_header, [&] { write_log_header(values.settings.log_dir, values.version, values.short_date); });
  in_step(RunStep::screening, [&] {
    const RunScreeningScreens screens{screen, values.caller.name};
    const IncidentSetting setting{values.settings.program_dir, values.settings.log_dir, values.long_date,
                                  values.short_date, values.version, host.now, values.report_hold};
    screen_caller(values.caller, setting, screens, values.banned, host.on_banned);
  });
  if (host.on_screened) host.on_screened(values);
  in_step(RunStep::posting, [&] {
    // Posting looks only at the report file: this run's reports go in a
    // message of its own, and those left by runs that stopped each in one
    // of theirs, from their own callers. Reports of a run on another node
    // that is still alive are that run's to post.
    const std::string report_path = report_file_path(values.settings.program_dir);
    values.report_hold.posted = true;
    if (!file_exists(report_path) || count_text_lines(report_path) < 1) return;
    const std::uint64_t own = values.report_hold.own();
    const std::vector<PostedMessage> posted = post_sysop_messages(
        own, values.settings.board_dir, values.settings.message_dir, values.settings.program_dir, host.now);
    // The notice names this run's caller: it shows only this run's message.
    for (const PostedMessage& message : posted)
      if (own != 0 && message.owner == own) show_sending_notice(screen, values.caller.name, message.number, message.recipient);
  });
  // A clean caller's run looks at what a banned caller's posting will use,
  // and says on standard error what would stop it, while callers still
  // pass: a posting that stops leaves its reports, and every later run
  // stops on them. A banned caller's run has just posted for real.
  if (!values.banned && host.warn) {
    in_step(RunStep::posting, [&] {
      const Settings& settings = values.settings;
      const std::vector<Failure> obstacles =
          posting_obstacles(settings.program_dir, settings.board_dir, settings.message_dir);
      for (const Failure& obstacle : obstacles) host.warn(posting_warning(obstacle));
    });
  }
  finish_run(screen, host, values);
  return values.exit_code;
}

std::string pass_flag_line(const DateTime& now, std::string_view caller_name) {
  char time[32];
  return std::string(time, date_time_text(now, time, sizeof time)) + " " + std::string(trim_blanks(caller_name)) +
         "\r\n";
}

void make_pass_flag(const RunHost& host, const RunValues& values) {
  const StopSignalsBlocked held;
  if (!values.pass_flag.empty())
    in_step(RunStep::pass_flag, [&] { replace_file_whole(values.pass_flag, pass_flag_line(host.now(), values.caller.name)); });
  set_stop_status(0);
}

namespace {

// The holds of run_sequence and finish_run, in their order, for a list of
// `list_lines` lines (a banned caller's number on the last of them). Nothing
// is read or written but the screen. A test holds it to a real run's screen
// log, hold for hold (caller_hold_events).
void play_holds(RunScreen& screen, bool banned, std::uint64_t list_lines) {
  show_phone_notice(screen, {}, {});
  open_screening_window(screen);
  for (std::uint64_t line = 1; line <= list_lines; ++line) {
    if (banned && line == list_lines) {
      show_alert(screen);
      close_alert(screen);
    }
    delay_units(screen.console, pause_per_list_line);
  }
  close_screening_window(screen);
  if (banned) {
    show_log_notice(screen, {});
    show_sending_notice(screen, {}, 1, {});
  }
  show_credits(screen, version_text, 1994);
}

// The seconds `play` asks the console to wait and to sound, summed.
double summed_waits(double scale, const std::function<void(RunScreen&)>& play) {
  Console console;
  console.delay_scale = scale;
  double seconds = 0;
  console.host.sleep = [&](double wait) { seconds += wait; };
  console.host.tone = [&](int, double length) { seconds += length; };
  RunScreen screen{console, make_run_colours()};
  play(screen);
  return seconds;
}

}  // namespace

CallerHolds caller_holds(std::uint64_t list_lines, double scale) {
  // The list's pauses are all alike: one is summed and multiplied, however
  // long the list.
  const auto held = [scale](bool banned, std::uint64_t lines) {
    return summed_waits(scale, [=](RunScreen& screen) { play_holds(screen, banned, lines); });
  };
  const double per_line = held(false, 1) - held(false, 0);
  const double list = per_line * static_cast<double>(list_lines);
  return {held(false, 0) + list, held(true, 1) - per_line + list};
}

std::vector<std::string> caller_hold_events(bool banned) {
  std::vector<std::string> events;
  Console console;
  console.delay_scale = 0;
  console.host.log_frame = [&](std::string_view event) { events.emplace_back(event); };
  RunScreen screen{console, make_run_colours()};
  play_holds(screen, banned, 1);
  return events;
}

std::string stop_message(const Failure& failure) {
  return failure.text + " in module TELWARD  at address " + stop_location(failure);
}

namespace {

// What the run was doing, and with which file. Shown escaped: a path is
// formed from values of gt.cnf and the environment, whose bytes must not act
// on the sysop's terminal.
std::string operation_detail(const Failure& failure) {
  const std::string path = escape_unprintable(failure_file(failure));
  switch (failure.operation) {
    case Operation::open_read: return "while opening " + path + " for reading";
    case Operation::read_text: return "while reading " + path;
    case Operation::open_append: return "while opening " + path + " for appending";
    case Operation::write_text: return "while writing to " + path;
    case Operation::close_file: return "while closing " + path;
    case Operation::open_records: return "while opening " + path;
    case Operation::read_record: return "while reading a record of " + path;
    case Operation::write_record: return "while writing a record of " + path;
    case Operation::lock_records: return "while waiting for the lock on " + path;
    case Operation::delete_file: return "while deleting " + path;
    case Operation::split_text:
      return path.empty() ? "while taking a text apart" : "while taking apart the first line of " + path;
    case Operation::number_record: return "while choosing the next message number in " + path;
    case Operation::memory: return "while asking for memory";
    case Operation::start_timer: return "while starting the timer";
    case Operation::host_service: return "while asking the system for a resource";
    case Operation::find_setting:
      return "while looking for the " + failure.setting + " line in " + path + " (it is missing or empty: add a line " +
             failure.setting + "=" + (failure.setting == "LO" ? "<the log directory>" : "<the message directory>") +
             ")";
    case Operation::none: break;
  }
  return path.empty() ? std::string() : "while using " + path;
}

}  // namespace

std::size_t date_time_text(const DateTime& at, char* text, std::size_t size) {
  const int length = std::snprintf(text, size, "%04d-%02d-%02d %02d:%02d:%02d", at.year % 10000, at.month % 100,
                                   at.day % 100, at.hour % 100, at.minute % 100, at.second % 100);
  return length < 0 ? 0 : std::min(static_cast<std::size_t>(length), size - 1);
}

std::string failure_detail(const Failure& failure) {
  std::string detail = operation_detail(failure);
  if (!failure.note.empty()) detail += (detail.empty() ? "" : ": ") + escape_unprintable(failure.note);
  return detail;
}

std::string stop_detail(const Failure& failure, const DateTime& at) {
  char time[32];
  std::string detail(time, date_time_text(at, time, sizeof time));
  const std::string rest = failure_detail(failure);
  if (!rest.empty()) detail += " " + rest;
  return detail;
}

std::string posting_warning(const Failure& obstacle) {
  std::string line = "telward: a banned caller's posting would stop with \"" + obstacle.text + "\"";
  const std::string detail = failure_detail(obstacle);
  if (!detail.empty()) line += " " + detail;
  return line;
}

namespace {

// The stop on standard error: a blank line, the stop line, and the line
// saying when, and what the run was doing.
void write_stop_lines(const std::string& message, const std::string& detail) {
  write_standard_error("\n" + message + "\n" + detail + "\n");
}

// Writes the stop text on the console, where a DOS program shows it, so that the
// screen log's last frame holds it, then gives the terminal back, repeats the
// text on standard error with the failing operation and file, and ends the
// process. `console_fd` is -1 when the console was not set up yet.
[[noreturn]] void fatal_stop(Console& console, HostConsole& host, int console_fd, RunSystemLog& system_log,
                             const Failure& failure, const std::vector<std::string>& warnings) {
  const int status = stop_status();
  // The system log's line first: it never waits, and the sysop's screen
  // may hold the stop for a key.
  send_log_line(system_log, [&] {
    const std::string where = !failure.host_path.empty() || failure.path.empty()
                                  ? failure.host_path
                                  : look_up_host_path(failure.path).path;
    return stop_log_line(failure, where, system_log.node);
  });
  // A memory request refused on the way still gives the console back and
  // ends with the stop's status (end_process runs no destructor).
  try {
    const std::string message = stop_message(failure);
    const std::string detail = stop_detail(failure, host_now());
    {
      ScreenWrite screen(console.screen);
      const int row = screen.cursor_row();
      screen.set_cursor(row < screen_rows ? row + 1 : screen_rows, 1);
      screen.write_at_cursor(message);
    }
    const bool drawn = host_drawing(host);
    stop_host_console(host, status);
    for (const std::string& warning : warnings) write_standard_error(warning + "\n");
    write_stop_lines(message, detail);
    // A console of its own (TELWARD_TERMINAL) shows the stop line too, where
    // the sysop sees it; the key wait happens only where the sysop can answer.
    // What was drawn on goes through the console's own open, which cannot
    // hold the end of the run.
    const auto say = [&](const std::string& text) {
      if (drawn) host_say(host, text);
      else write_to_descriptor(console_fd, text);
    };
    if (drawn && is_terminal(console_fd) && !same_terminal(console_fd, 2)) say("\n" + message + "\n");
    if (same_terminal(0, console_fd)) {
      say("\nHit any key to return to system");
      wait_for_key();
      say("\n");
    }
  } catch (...) {
    stop_host_console(host, status);
  }
  end_process(status);
}

// The run from the console's setup to its status: everything that run_program
// stops on when it throws.
int run_on_console(Console& console, HostConsole& host, ConsoleSetup& setup, int& console_fd,
                   RunSystemLog& system_log, std::vector<std::string>& warnings) {
  const auto environment = [](std::string_view name) { return read_environment(name); };
  const SystemLogSetting log_setting = read_system_log_setting(environment("TELWARD_SYSLOG"));
  if (log_setting.facility) system_log.log = SystemLog(*log_setting.facility);
  setup = read_console_setup(environment);
  // The file rules (the drives, the lock wait) are set once, before any
  // board file is opened and before the host thread starts.
  const FileRulesSetup files = read_file_rules(environment);
  use_file_rules(files.rules);
  // Before drawing begins, so that the lines stay on the sysop's screen.
  if (!log_setting.warning.empty()) write_standard_error(log_setting.warning + "\n");
  for (const std::string& warning : files.warnings) write_standard_error(warning + "\n");
  for (const std::string& warning : setup.decision.warnings) write_standard_error(warning + "\n");
  const HostConsoleSettings& settings = setup.decision.console;
  console_fd = settings.output_fd;
  console.delay_scale = settings.delay_scale;
  start_host_console(host, console.screen, settings,
                     [&console](std::uint32_t ticks) { return clock_tick(console, ticks); });
  console.host.flush = [&host] { host_flush(host); };
  // Without a screen log there is no frame to write: the hook stays empty,
  // so that a hold costs nothing when the pauses scale to nothing.
  if (!settings.screen_log_path.empty())
    console.host.log_frame = [&host](std::string_view event) { host_log_frame(host, event); };
  console.host.sleep = [](double seconds) { host_sleep(seconds); };
  console.host.bell = [&host] { host_bell(host); };
  console.host.tone = [&host](int hertz, double seconds) { host_tone(host, hertz, seconds); };
  console.host.sweep_begins = [&host] { host_sweep_begins(host); };

  RunScreen screen{console, make_run_colours()};
  RunHost run_host;
  run_host.now = [] { return host_now(); };
  run_host.environment = [](std::string_view name) { return read_environment(name); };
  run_host.warn = [&warnings](const std::string& line) { warnings.push_back(line); };
  RunValues values;
  std::uint64_t matches = 0;
  run_host.on_banned = [&](std::uint64_t line_number) {
    set_stop_status(1);
    ++matches;
    send_log_line(system_log, [&] { return incident_log_line(values.caller, line_number, system_log.node); });
  };
  run_host.on_screened = [&](const RunValues& screened) {
    send_log_line(system_log, [&] { return screening_log_line(screened.caller, matches, system_log.node); });
  };

  const int status = run_sequence(screen, run_host, values);
  // The run is complete: a signal from here on ends the process with the
  // run's own status, not as a stop. Only a clean caller's run gets its
  // pass flag, made before status 0 may end the process.
  if (status == 0) make_pass_flag(run_host, values);
  else set_stop_status(status);
  stop_host_console(host, status);
  for (const std::string& warning : warnings) write_standard_error(warning + "\n");
  if (!values.missing_variable.empty()) write_standard_error(missing_variable_line(values.missing_variable) + "\n");
  return status;
}

}  // namespace

int run_program(std::string_view node) {
  set_stop_status(2);
  Console console;
  HostConsole host;
  ConsoleSetup setup;
  int console_fd = -1;
  RunSystemLog system_log;
  system_log.node = node;
  std::vector<std::string> warnings;
  // Every exception reaches the one stop: a Failure of the run's steps as
  // it is, any other (a refused memory request or thread) as the failure
  // closest to it.
  try {
    return run_on_console(console, host, setup, console_fd, system_log, warnings);
  } catch (...) {
    fatal_stop(console, host, console_fd, system_log, failure_of(std::current_exception()), warnings);
  }
}

int stop_for_exception(std::exception_ptr exception) noexcept {
  try {
    const Failure failure = failure_of(exception);
    write_stop_lines(stop_message(failure), stop_detail(failure, host_now()));
  } catch (...) {
    // Composed where no memory is asked for, and written at once.
    char time[32];
    date_time_text(host_now(), time, sizeof time);
    char lines[128];
    const int length = std::snprintf(lines, sizeof lines,
                                     "\nOut of memory in module TELWARD  at address 0000:0012\n%s while asking for memory\n",
                                     time);
    write_standard_error(std::string_view(lines, length > 0 ? static_cast<std::size_t>(length) : 0));
  }
  return stop_status();
}

}  // namespace telward
