// The run's host variables, read through the run's own parsers.
#include "check/host_settings.h"

#include <string>

#include "platform/host_console.h"
#include "platform/terminal.h"

namespace telward {

bool console_choice_valid(std::string_view text) {
  // The run's parser falls back to "auto" without saying so; the three words
  // it knows are the valid ones.
  return text == "auto" || text == "ansi" || text == "none";
}

std::optional<double> delay_scale_value(std::string_view text) {
  const double value = parse_delay_scale(text);
  if (value != default_delay_scale) return value;
  // The parser answers with its default both for a text that reads as that
  // value and for one it refuses. One digit more tells them apart: a
  // refused text stays refused, an accepted one changes its value.
  const bool has_digit = text.find_first_of("0123456789") != std::string_view::npos;
  if (has_digit && parse_delay_scale(std::string(text) + "5") != default_delay_scale) return value;
  return std::nullopt;
}

bool terminal_path_valid(std::string_view path) { return is_terminal_device(path); }

}  // namespace telward
