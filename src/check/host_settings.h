// The run's host variables (TELWARD_CONSOLE, TELWARD_TERMINAL,
// TELWARD_DELAY_SCALE, TELWARD_LOCK_WAIT) as the run would take them. Every call into the run's
// own parsing of them is made here and nowhere else in the check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telward {

// True when the run accepts the TELWARD_CONSOLE value as it stands.
bool console_choice_valid(std::string_view text);

// The scale the run takes from a TELWARD_DELAY_SCALE value; empty when the
// run would report the value and use its default instead.
std::optional<double> delay_scale_value(std::string_view text);

// The delay scale a run takes from TELWARD_CONSOLE and TELWARD_DELAY_SCALE
// (either empty when unset) when its console is a terminal (`terminal`), as
// a caller's run on the sysop's console is, or when it is not: the scale's
// value when valid, else the run's default (the designed pauses, or none
// when nothing is drawn).
double run_delay_scale(std::string_view console, std::string_view delay_scale, bool terminal = true);

// The seconds the run waits for a lock from a TELWARD_LOCK_WAIT value;
// empty when the run would report it and wait its default, 10 s.
std::optional<double> lock_wait_value(std::string_view text);

// Why TELWARD_TERMINAL's value cannot be the run's console: the system's
// words when it cannot be opened ("Permission denied"), or that it is not a
// terminal; empty when it opens as a terminal.
std::string terminal_path_problem(std::string_view path);

}  // namespace telward
