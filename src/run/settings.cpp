// Reading the installation settings and the console's host settings.
#include "run/settings.h"

#include <charconv>
#include <cmath>

#include "text/text.h"
#include "pc/failure.h"
#include "host/files.h"
#include "host/process.h"

namespace telward {
namespace {

// A value as a warning shows it: escaped, so that its bytes cannot act on
// the sysop's terminal.
std::string quoted(std::string_view text) { return "\"" + escape_unprintable(text) + "\""; }

std::string scale_text(double scale) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, scale).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string read_environment(std::string_view name) { return host_environment(name); }

namespace {

// The key is exactly the first two bytes, the third is a separator that is
// not looked at, and the value is the rest of the line, blanks included.
std::string_view config_key(std::string_view line) { return line.substr(0, 2); }

}  // namespace

void apply_board_config_line(Settings& settings, std::string_view line) {
  const std::string_view key = config_key(line);
  const std::string_view value = line.size() >= 4 ? line.substr(3) : std::string_view();
  if (key == "SM") settings.message_dir = value;
  else if (key == "LO") settings.log_dir = value;
}

std::string board_config_path(std::string_view board_dir) { return std::string(board_dir) + "\\gt.cnf"; }

void read_board_config(Settings& settings) {
  BoardConfigLines lines;
  read_board_config(settings, lines);
}

void read_board_config(Settings& settings, BoardConfigLines& lines) {
  const std::string path = board_config_path(settings.board_dir);
  LineReader reader(path);
  std::string line;
  while (reader.read(line)) {
    apply_board_config_line(settings, line);
    lines.log = lines.log || config_key(line) == "LO";
    lines.message = lines.message || config_key(line) == "SM";
  }
  reader.close();

  // An empty directory text would put the incident log or the message base
  // in the root directory: the board's configuration is incomplete.
  for (const auto& [key, value] : {std::pair{"LO", &settings.log_dir}, std::pair{"SM", &settings.message_dir}}) {
    if (!value->empty()) continue;
    throw Failure{std::string(stop_text::path_not_found), Operation::find_setting, 0, std::string(path), key, {},
                  look_up_host_path(path).path};
  }
}

std::string missing_variable_line(std::string_view variable) {
  const std::string_view holds =
      variable == "QWXPATH" ? "TELWARD's own directory, the one that holds TELWARD.FON"
                            : "the board's directory, the one that holds gt.cnf";
  return "telward: " + std::string(variable) + " is not set, nothing was screened: set it to " +
         std::string(holds) + " (export " + std::string(variable) + "=/path)";
}

DriveSetup read_drive_setup(const std::function<std::string(std::string_view)>& environment) {
  DriveSetup setup;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = drive_variable(letter);
    const std::string folder = environment(variable);
    if (folder.empty() || setup.drives.name_drive(letter, folder)) continue;
    setup.warnings.push_back("telward: " + variable + "=" + quoted(folder) +
                             " ignored (not an absolute path); drive " + std::string(1, letter) + ": is not named");
  }
  const std::string current = environment("TELWARD_CURRENT_DRIVE");
  if (!current.empty() && !setup.drives.set_current_drive(parse_current_drive(current)))
    setup.warnings.push_back("telward: TELWARD_CURRENT_DRIVE=" + quoted(current) + " ignored (not a drive letter); using " +
                             std::string(1, setup.drives.current_drive()));
  return setup;
}

char parse_current_drive(std::string_view text) {
  if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
  if (text.size() != 1) return 0;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::optional<double> parse_lock_wait(std::string_view text) { return parse_delay_scale(text); }

FileRulesSetup read_file_rules(const std::function<std::string(std::string_view)>& environment) {
  DriveSetup drives = read_drive_setup(environment);
  FileRulesSetup setup;
  setup.rules.drives = drives.drives;
  setup.warnings = std::move(drives.warnings);
  const std::string wait = environment("TELWARD_LOCK_WAIT");
  if (wait.empty()) return setup;
  if (const std::optional<double> seconds = parse_lock_wait(wait)) {
    setup.rules.lock_wait = *seconds;
  } else {
    setup.warnings.push_back("telward: TELWARD_LOCK_WAIT=" + quoted(wait) +
                             " ignored (not a number of seconds, 0 or more); using " + scale_text(default_lock_wait));
  }
  return setup;
}

std::optional<ConsoleChoice> parse_console_choice(std::string_view text) {
  if (text == "auto") return ConsoleChoice::automatic;
  if (text == "ansi") return ConsoleChoice::ansi;
  if (text == "none") return ConsoleChoice::none;
  return std::nullopt;
}

std::optional<double> parse_delay_scale(std::string_view text) {
  int digits = 0;
  int points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && points == 0) {
      ++points;
    } else {
      return std::nullopt;  // signs, exponents, blanks, letters, a second point
    }
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

ConsoleDecision decide_console(const ConsoleVariables& variables, const ConsoleTarget& target) {
  ConsoleDecision decision;
  HostConsoleSettings& console = decision.console;
  console.screen_log_path = variables.screen_log;
  console.output_fd = target.fd;

  ConsoleChoice choice = ConsoleChoice::automatic;
  if (!variables.console.empty()) {
    if (const auto parsed = parse_console_choice(variables.console)) {
      choice = *parsed;
    } else {
      decision.warnings.push_back("telward: TELWARD_CONSOLE=" + quoted(variables.console) +
                                  " ignored (not auto, ansi or none); using auto");
    }
  }

  const bool named = !variables.terminal.empty();
  if (choice != ConsoleChoice::none && named && target.fd < 0) {
    decision.warnings.push_back("telward: TELWARD_TERMINAL=" + quoted(variables.terminal) + " cannot be opened (" +
                                target.problem + "); nothing is drawn");
  } else if (choice == ConsoleChoice::automatic && named && !target.terminal) {
    decision.warnings.push_back("telward: TELWARD_TERMINAL=" + quoted(variables.terminal) +
                                " is not a terminal; nothing is drawn");
  }
  const bool drawing = target.fd >= 0 && (choice == ConsoleChoice::ansi ||
                                          (choice == ConsoleChoice::automatic && target.terminal));
  console.output = drawing ? ConsoleOutput::ansi : ConsoleOutput::none;

  console.terminal_type = target.type;
  if (drawing && target.type.requested_unknown) {
    const std::string taken = target.type.name.empty() ? "an xterm-like terminal" : target.type.name;
    decision.warnings.push_back("telward: TELWARD_TERMINAL_TYPE=" + quoted(variables.terminal_type) +
                                " ignored (terminfo has no such type); using " + taken);
  }

  // The pauses hold notices for a person to read; with nothing drawn they
  // would only keep the caller waiting.
  const double default_scale = drawing ? 1.0 : 0.0;
  console.delay_scale = default_scale;
  if (!variables.delay_scale.empty()) {
    if (const auto parsed = parse_delay_scale(variables.delay_scale)) {
      console.delay_scale = *parsed;
    } else {
      decision.warnings.push_back("telward: TELWARD_DELAY_SCALE=" + quoted(variables.delay_scale) +
                                  " ignored (not a decimal number of 0 or more); using " + scale_text(default_scale));
    }
  }
  return decision;
}

ConsoleSetup read_console_setup(const std::function<std::string(std::string_view)>& environment) {
  ConsoleVariables variables;
  variables.console = environment("TELWARD_CONSOLE");
  variables.terminal = environment("TELWARD_TERMINAL");
  variables.delay_scale = environment("TELWARD_DELAY_SCALE");
  variables.screen_log = environment("TELWARD_SCREEN_LOG");
  variables.terminal_type = environment("TELWARD_TERMINAL_TYPE");

  ConsoleSetup setup;
  ConsoleTarget target;
  if (variables.terminal.empty()) {
    target.terminal = is_terminal(1);
  } else if (variables.console != "none") {
    setup.device = open_terminal_device(variables.terminal);
    target.fd = setup.device.fd;
    target.terminal = setup.device.terminal;
    target.problem = setup.device.problem;
  } else {
    target.fd = -1;  // never drawn on, so never opened
  }
  if (target.fd >= 0 && variables.console != "none")
    target.type = console_terminal_type(variables.terminal_type, target.fd);
  setup.decision = decide_console(variables, target);
  return setup;
}

}  // namespace telward
