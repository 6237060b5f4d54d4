// The installation settings: the four directories every path of the run is
// formed from, read from the two environment variables and the host board's
// configuration file; the host folders of the board's drives
// (TELWARD_DRIVE_*); and the host settings of the console (TELWARD_*), with
// the warnings for values that were not understood.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/host_console.h"
#include "host/terminal_device.h"
#include "host/terminal_type.h"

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
// read, and with "Path not found" (Operation::find_setting, the key in
// Failure::setting) when either value is missing or empty: the incident log
// or the message base would otherwise land in the root directory.
void read_board_config(Settings& settings);
// Which of the two keys had a line, whatever its value: a missing line and
// an empty value fail alike, but are mended differently.
struct BoardConfigLines {
  bool log = false;      // a line with the key "LO"
  bool message = false;  // a line with the key "SM"
};
// read_board_config, telling which lines it found too; `lines` is filled in
// as far as the file was read when it raises.
void read_board_config(Settings& settings, BoardConfigLines& lines);
// board_dir + "\gt.cnf": the one place where its path is formed.
std::string board_config_path(std::string_view board_dir);

// The settings from the text of a configuration file's lines, as
// read_board_config applies them (exposed for tests and fuzzing).
void apply_board_config_line(Settings& settings, std::string_view line);

// The line on standard error when QWXPATH or GTPATH is missing or empty.
std::string missing_variable_line(std::string_view variable);

// ---- The board's drives -----------------------------------------------------

// The drives TELWARD_DRIVE_A ... TELWARD_DRIVE_Z name, and the current
// drive TELWARD_CURRENT_DRIVE names ("D" or "D:", either case; C: when
// unset), and a warning line for each value that names none (a folder that
// is not an absolute path: that drive stays unnamed; a current drive that
// is not a letter: C: is taken). An empty value is a variable not set.
struct DriveSetup {
  DriveTable drives;
  std::vector<std::string> warnings;
};
DriveSetup read_drive_setup(const std::function<std::string(std::string_view)>& environment);

// TELWARD_CURRENT_DRIVE: a letter, either case, a colon after it or not;
// 0 for anything else.
char parse_current_drive(std::string_view text);

// TELWARD_LOCK_WAIT: seconds, written as TELWARD_DELAY_SCALE is (a decimal
// number of 0 or more); empty for anything else.
std::optional<double> parse_lock_wait(std::string_view text);

// The rules of the run's file operations from the environment: the drives
// as read_drive_setup reads them and the lock wait (10 s unless
// TELWARD_LOCK_WAIT says otherwise), with a warning line for every value
// that was not understood.
struct FileRulesSetup {
  FileRules rules;
  std::vector<std::string> warnings;
};
FileRulesSetup read_file_rules(const std::function<std::string(std::string_view)>& environment);

// ---- The console's host settings -------------------------------------------

enum class ConsoleChoice { automatic, ansi, none };

// TELWARD_CONSOLE: "auto", "ansi" or "none", exactly; anything else is not a
// choice.
std::optional<ConsoleChoice> parse_console_choice(std::string_view text);

// TELWARD_DELAY_SCALE: a decimal number of 0 or more ("2", "0.5", ".5",
// "3."); signs, exponents, blanks and anything else are not a scale.
std::optional<double> parse_delay_scale(std::string_view text);

// The TELWARD_* values as the environment holds them (empty when not set).
struct ConsoleVariables {
  std::string console;      // TELWARD_CONSOLE
  std::string terminal;     // TELWARD_TERMINAL
  std::string delay_scale;  // TELWARD_DELAY_SCALE
  std::string screen_log;   // TELWARD_SCREEN_LOG
  std::string terminal_type;  // TELWARD_TERMINAL_TYPE
};

// What the console terminal turned out to be: TELWARD_TERMINAL's device
// when that is set, else standard output.
struct ConsoleTarget {
  int fd = 1;             // -1: TELWARD_TERMINAL could not be opened
  bool terminal = false;
  std::string problem;    // why it could not be opened
  TerminalType type;      // what it can do (console_terminal_type)
};

struct ConsoleDecision {
  HostConsoleSettings console;
  std::vector<std::string> warnings;  // one line each, for standard error
};

// The console settings for these values and this target: draws on a
// terminal under "auto", always under "ansi" (into whatever opened), never
// under "none"; the pauses keep their designed length when drawing and
// scale to 0 when not, unless TELWARD_DELAY_SCALE says otherwise; it is
// drawn as the target's terminal type. Every
// value that is not understood gives a warning naming it and what was used
// instead.
ConsoleDecision decide_console(const ConsoleVariables& variables, const ConsoleTarget& target);

// The whole setup from the process's environment: the device of
// TELWARD_TERMINAL (opened unless the choice is "none"; it must stay alive
// while the console draws on it), the settings and the warnings.
struct ConsoleSetup {
  TerminalDevice device;
  ConsoleDecision decision;
};
ConsoleSetup read_console_setup(const std::function<std::string(std::string_view)>& environment);

}  // namespace telward
