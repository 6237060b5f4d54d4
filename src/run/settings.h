// The installation settings: the four directories every path of the run is
// formed from, read from the two environment variables and the host board's
// configuration file.
#pragma once

#include <string>
#include <string_view>

namespace telward {

struct Settings {
  std::string program_dir;  // QWXPATH: the banned-number list and the incident report file
  std::string board_dir;    // GTPATH: the host board's own files
  std::string log_dir;      // "LO" of the board configuration: the incident log
  std::string message_dir;  // "SM" of the board configuration: the message base
};

// The variable's value, or the empty text when it is not set.
std::string read_environment(std::string_view name);

// Reads board_dir + "\gt.cnf": the value of the last "LO" line becomes
// log_dir, of the last "SM" line message_dir. Raises on a file that cannot be
// read.
void read_board_config(Settings& settings);

// The settings from the text of a configuration file's lines, as
// read_board_config applies them (exposed for tests and fuzzing).
void apply_board_config_line(Settings& settings, std::string_view line);

}  // namespace telward
