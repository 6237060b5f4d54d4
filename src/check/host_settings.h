// The run's host variables (TELWARD_CONSOLE, TELWARD_TERMINAL,
// TELWARD_DELAY_SCALE) as the run would take them. Every call into the run's
// own parsing of them is made here and nowhere else in the check.
#pragma once

#include <optional>
#include <string_view>

namespace telward {

// True when the run accepts the TELWARD_CONSOLE value as it stands.
bool console_choice_valid(std::string_view text);

// The scale the run takes from a TELWARD_DELAY_SCALE value; empty when the
// run would report the value and use its default instead.
std::optional<double> delay_scale_value(std::string_view text);

// True when the TELWARD_CONSOLE value tells the run never to draw.
bool console_draws_nothing(std::string_view text);

// The scale the run uses when TELWARD_DELAY_SCALE is unset or invalid: the
// designed pauses when it draws, none when it draws nothing.
inline constexpr double drawing_delay_scale = 1.0;
inline constexpr double undrawn_delay_scale = 0.0;

// True when TELWARD_TERMINAL's value can be opened as a terminal.
bool terminal_path_valid(std::string_view path);

}  // namespace telward
