// The run's host variables, read through the run's own parsers.
#include "check/host_settings.h"

#include "platform/terminal_device.h"
#include "run/settings.h"

namespace telward {

bool console_choice_valid(std::string_view text) { return parse_console_choice(text).has_value(); }

bool console_draws_nothing(std::string_view text) { return parse_console_choice(text) == ConsoleChoice::none; }

std::optional<double> delay_scale_value(std::string_view text) { return parse_delay_scale(text); }

bool terminal_path_valid(std::string_view path) { return is_terminal_device(path); }

}  // namespace telward
