// The program's two command-line requests, --help and --version; every
// other argument is ignored and the screening runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telward {

// The release number of this build ("1.1.0"); the screens and the reports
// keep the program's own version text.
std::string_view program_version();

// What to print on standard output for the first argument, when it is a
// request: the usage for "--help", "telward <version>" for "--version".
// Nothing for any other argument: the screening runs.
std::optional<std::string> command_line_answer(std::string_view first_argument);

}  // namespace telward
