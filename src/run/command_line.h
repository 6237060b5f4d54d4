// The program's command line: the two requests --help (-h) and --version
// (-V); any other argument that begins with "-" is a usage error, and every
// argument that does not (a node number, a DOS-style /N1 that a logon batch
// passes) is ignored, so the screening runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace telward {

// The release number of this build ("1.2.0"); the screens and the reports
// keep the program's own version text.
std::string_view program_version();

// What the command line asks for, and the text that goes with it.
struct CommandLineRequest {
  enum class Kind {
    screen,       // no request: screen the caller
    answer,       // print `text` (the usage or the version) on standard output, status 0
    usage_error,  // print `text` (one line) on standard error, status 2; nothing is read
  };
  Kind kind = Kind::screen;
  std::string text;
  std::string node;  // the first argument that is no option (a node number, /N1); empty when none
};

// Reads the arguments after the program's name. A usage error anywhere wins
// over a request; of several requests the first counts.
CommandLineRequest read_command_line(std::span<const char* const> arguments);

}  // namespace telward
