// The run from start to exit status: the order of its steps, the end
// sequence, the exit code and the stop on a failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "board/caller_record.h"
#include "platform/failure.h"
#include "platform/host_time.h"
#include "report/incident.h"
#include "run/run_screens.h"
#include "run/settings.h"

namespace telward {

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
  ReportHold report_hold;    // the report file, while this run may post or delete it
};

// What the run reads from its host, handed in so that the sequence can run
// under test without a terminal, a clock or the process environment.
struct RunHost {
  TimeSource now;
  std::function<std::string(std::string_view)> environment;
  std::function<void()> on_banned;  // a list line matched (the stop status follows it)
};

// Steps 1 to 14; returns the exit code. A failure propagates as Failure with
// the number of the step it came from.
int run_sequence(RunScreen& screen, const RunHost& host, RunValues& values);

// The end sequence: report file deleted (when it is this run's to delete),
// clock off, credits, exit code.
void finish_run(RunScreen& screen, const RunHost& host, RunValues& values);

// Records the low byte of `value` as the exit code.
void set_exit_code(RunValues& values, int value);

// "File not found in module TELWARD  at address 0004:0001".
std::string stop_message(const Failure& failure);

// Runs the whole screening of the online caller on this host; returns the
// process's exit status (0 or 1). A failure does not return: it ends through
// the stop, with status 2, or 1 when a list line had matched.
int run_program();

}  // namespace telward
