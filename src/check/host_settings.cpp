// The run's host variables, read through the run's own parsers.
#include "check/host_settings.h"

#include "host/terminal_device.h"
#include "run/settings.h"

namespace telward {

bool console_choice_valid(std::string_view text) { return parse_console_choice(text).has_value(); }

double run_delay_scale(std::string_view console, std::string_view delay_scale, bool terminal) {
  ConsoleVariables variables;
  variables.console = console;
  variables.delay_scale = delay_scale;
  ConsoleTarget target;
  target.terminal = terminal;
  return decide_console(variables, target).console.delay_scale;
}

std::optional<double> delay_scale_value(std::string_view text) { return parse_delay_scale(text); }

std::optional<double> lock_wait_value(std::string_view text) { return parse_lock_wait(text); }

std::string terminal_path_problem(std::string_view path) {
  const TerminalDevice device = open_terminal_device(path);
  if (device.fd < 0) return device.problem;
  return device.terminal ? std::string() : "not a terminal";
}

}  // namespace telward
