// The run from start to exit status: the order of its steps, the end
// sequence, the exit code and the stop on a failure.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/caller_record.h"
#include "pc/failure.h"
#include "host/host_time.h"
#include "report/incident.h"
#include "run/run_screens.h"
#include "screening/screening.h"
#include "run/settings.h"

namespace telward {

// The step half of a stop location ("SSSS:OOOO": step, operation). The
// numbers are listed in the README; keep them stable. Steps 2 and 3 read the
// two settings from the environment and cannot fail.
enum class RunStep : std::uint16_t {
  today = 0x0001,                // today's date
  board_configuration = 0x0004,  // the board's configuration
  preparations = 0x0005,         // mouse, version, clock
  clear_console = 0x0006,        // clearing the console
  current_caller = 0x0007,       // the current caller (gtuser.bbs)
  main_screen = 0x0008,          // the main screen
  caller_details = 0x0009,       // the caller's details (_user.ctl)
  clean_details = 0x000A,        // cleaning the details
  log_header = 0x000B,           // the incident log's header
  screening = 0x000C,            // the banned-number list and its incidents
  posting = 0x000D,              // posting to the sysop
  end_of_run = 0x000E,           // the end of the run
  pass_flag = 0x000F,            // the pass flag: removed as the run starts, made as a clean caller's run ends
};

// The run's values, alive for the whole run.
struct RunValues {
  Settings settings;
  std::string short_date;    // DD/MM/YYYY at the start
  std::string long_date;     // today in words; empty when the date has no such text
  std::string version;
  bool mouse_present = false;
  bool banned = false;       // a list line matched the caller's number
  CallerRecord caller;
  int exit_code = 0;         // one byte
  std::string missing_variable;  // QWXPATH or GTPATH when the run ended for want of it
  std::string pass_flag;     // TELWARD_PASS_FLAG: the path of the flag a clean caller's run makes; empty for none
  ReportHold report_hold;    // the report file, while this run may post or delete it
};

// What the run reads from its host, handed in so that the sequence can run
// under test without a terminal, a clock or the process environment.
struct RunHost {
  TimeSource now;
  std::function<std::string(std::string_view)> environment;
  OnBanned on_banned;  // a list line matched (the stop status follows it), by its number
  std::function<void(const RunValues&)> on_screened;  // the whole list was screened
  // A line for standard error, written once the console is given back (at
  // the end or at the stop); none is kept when empty.
  std::function<void(const std::string&)> warn;
};

// Steps 1 to 14; returns the exit code. A failure propagates as Failure with
// the number of the step it came from.
int run_sequence(RunScreen& screen, const RunHost& host, RunValues& values);

// The pass flag's one line, CR LF ended: the date and time of the run's end
// and the caller's name ("2027-01-04 21:35:16 JOHN SMITH").
std::string pass_flag_line(const DateTime& now, std::string_view caller_name);

// Makes the pass flag of a run that ends with status 0 (RunStep::pass_flag),
// with the stop signals held off meanwhile, and makes 0 the status that a
// signal from then on ends the process with: a flag made is never followed
// by another status, and a signal before it leaves no flag. Without a flag
// path it only sets the status.
void make_pass_flag(const RunHost& host, const RunValues& values);

// The end sequence: report file deleted (when there is a program
// directory and the file is this run's to delete), clock off, credits,
// exit code.
void finish_run(RunScreen& screen, const RunHost& host, RunValues& values);

// Records the low byte of `value` as the exit code.
void set_exit_code(RunValues& values, int value);

// How long a run holds the caller at delay scale `scale` with a list of
// `list_lines` lines, in seconds: every notice, window animation, pause
// after a list line, the alarm and the end sequence, for a clean caller and
// for a caller banned on one line. The run's own screens are played on a
// console of their own whose waits are summed, not waited.
struct CallerHolds {
  double clean = 0;
  double banned_once = 0;
};
CallerHolds caller_holds(std::uint64_t list_lines, double scale);

// The holds that caller_holds sums, as a screen log names them ("pause N",
// "alarm"), in order, for a list of one line: a clean caller's, or one
// banned on that line. A real run's screen log holds these and its exit
// frame, nothing else.
std::vector<std::string> caller_hold_events(bool banned);

// "File not found in module TELWARD  at address 0004:0001".
std::string stop_message(const Failure& failure);

// The line after it on standard error: when the run stopped, what it was
// doing, and with which file, as the board wrote it and as the host has it
// ("2027-01-04 20:01:22 while opening C:\BBS\SCHEDULE.BBS
// (/srv/bbs/c/BBS/SCHEDULE.BBS) for reading"), and what stood in the way
// when the stop text alone does not say (Failure::note). `at` is the time
// of the stop, handed in.
std::string stop_detail(const Failure& failure, const DateTime& at);

// stop_detail without the time: what the run was doing, with which file,
// and what stood in the way ("while opening D:\MSGS\MESSAGE.CTL: drive D:
// is not named: ..."); empty when there is nothing to say.
std::string failure_detail(const Failure& failure);

// The warning line of a clean caller's run for what would stop a banned
// caller's posting (see posting_obstacles): "telward: a banned caller's
// posting would stop with "Path not found" while opening
// D:\MSGS\MESSAGE.CTL: drive D: is not named: ...". Escaped as a stop is.
std::string posting_warning(const Failure& obstacle);

// "2027-01-04 20:01:22", the time a stop line and the pass flag carry, into
// `text`, which holds 20 bytes at least; returns its length. Asks for no
// memory, so that the last-resort stop line can carry it too.
std::size_t date_time_text(const DateTime& at, char* text, std::size_t size);

// Runs the whole screening of the online caller on this host; returns the
// process's exit status: 0 or 1, or 2 when a setting was missing and nothing
// was screened. A failure, and any other exception, does not return: it
// ends through the stop, with status 2, or 1 when a list line had matched.
// `node` is the node the logon batch named (the system log's lines carry it).
int run_program(std::string_view node = {});

// The last resort of main, for an exception that nothing else caught (the
// console is given back by then): the stop lines on standard error (fixed
// "Out of memory" lines when even they cannot be made) and the stop status
// to end with.
int stop_for_exception(std::exception_ptr exception) noexcept;

}  // namespace telward
