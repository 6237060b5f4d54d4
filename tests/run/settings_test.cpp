// Installation settings: the board configuration's LO and SM lines, and the
// console's host settings from the TELWARD_* variables.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "pc/failure.h"
#include "run/settings.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::ScratchDir;
using support::write_file;

struct ConfigCase {
  const char* name;
  std::string file;
  std::string log_dir;
  std::string message_dir;
};

// Lines that give both values, behind each case's own lines.
const std::string both = "LO=/l\r\nSM=/m\r\n";

TEST(BoardConfig, KeysValuesAndLastLineWins) {
  const ConfigCase cases[] = {
      {"equals separator", "LO=C:\\BBS\\LOGS\r\nSM=C:\\BBS\\MSGS\r\n", "C:\\BBS\\LOGS", "C:\\BBS\\MSGS"},
      {"blank separator", "SM=/m\r\nLO C:\\BBS\\LOGS\r\n", "C:\\BBS\\LOGS", "/m"},
      {"lower-case key ignored", both + "lo=C:\\BBS\\LOGS\r\n", "/l", "/m"},
      {"key is only the first two bytes", both + "LOCKOUT=5\r\n", "KOUT=5", "/m"},
      {"earlier line replaced by a later one", both + "SM=/a\r\nSM=/b\r\n", "/l", "/b"},
      {"trailing backslash kept", both + "LO=C:\\BBS\\LOGS\\\r\n", "C:\\BBS\\LOGS\\", "/m"},
      {"trailing blank kept", both + "SM=C:\\BBS\\MSGS \r\n", "/l", "C:\\BBS\\MSGS "},
      {"other keys ignored", both + "XX=1\r\nDL=C:\\DL\r\n", "/l", "/m"},
      {"lone LF endings", "LO=/logs\nSM=/msgs\n", "/logs", "/msgs"},
      {"last line without ending", "LO=/logs\r\nSM=/msgs", "/logs", "/msgs"},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    write_file(board / "gt.cnf", c.file);
    Settings settings;
    settings.board_dir = board.path;
    read_board_config(settings);
    EXPECT_EQ(settings.log_dir, c.log_dir) << c.name;
    EXPECT_EQ(settings.message_dir, c.message_dir) << c.name;
  }
}

// Without a value the incident log or the message base would be written
// into the root directory: the configuration step stops instead.
TEST(BoardConfig, MissingOrEmptyValueStopsNamingTheKey) {
  const struct {
    const char* name;
    std::string file;
    const char* key;
  } cases[] = {
      {"no LO line", "SM=/m\r\n", "LO"},
      {"no SM line", "LO=/l\r\n", "SM"},
      {"empty file: LO first", "", "LO"},
      {"LO emptied by a later short line", "LO=/l\r\nSM=/m\r\nLO=\r\n", "LO"},
      {"LO of three bytes", "LO=\r\nSM=/m\r\n", "LO"},
      {"SM of two bytes", "LO=/l\r\nSM\r\n", "SM"},
      {"lower-case sm is no SM", "LO=/l\r\nsm=/m\r\n", "SM"},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    write_file(board / "gt.cnf", c.file);
    Settings settings;
    settings.board_dir = board.path;
    try {
      read_board_config(settings);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.text, "Path not found") << c.name;
      EXPECT_EQ(failure.operation, Operation::find_setting) << c.name;
      EXPECT_EQ(failure.setting, c.key) << c.name;
      EXPECT_EQ(failure.path, board.path + "\\gt.cnf") << c.name << ": the path as the run formed it";
      EXPECT_EQ(failure.host_path, board / "gt.cnf") << c.name;
    }
  }
}

TEST(BoardConfig, FileNameFoundWithoutRegardToCase) {
  ScratchDir board;
  write_file(board / "GT.CNF", "LO=/logs\r\nSM=/msgs\r\n");
  Settings settings;
  settings.board_dir = board.path;
  read_board_config(settings);
  EXPECT_EQ(settings.log_dir, "/logs");
}

TEST(BoardConfig, MissingFileAndMissingDirectoryStop) {
  ScratchDir board;
  Settings settings;
  settings.board_dir = board.path;
  try {
    read_board_config(settings);
    FAIL() << "no stop for a missing configuration";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text, "File not found");
    EXPECT_EQ(failure.operation, Operation::open_read);
  }
  settings.board_dir = board / "nowhere";
  try {
    read_board_config(settings);
    FAIL() << "no stop for a missing board directory";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text, "Path not found");
    EXPECT_EQ(failure.path, board.path + "/nowhere\\gt.cnf") << "the path as the run formed it";
    EXPECT_EQ(failure.host_path, board / "nowhere/gt.cnf");
  }
}

// ---- The console's host settings -------------------------------------------

// The drive variables: each absolute value names its drive as given; an
// empty one is a variable not set; any other is reported once and names
// nothing.
TEST(DriveSettings, ReadFromTheEnvironment) {
  const std::map<std::string, std::string> env = {{"TELWARD_DRIVE_C", "/srv/bbs/c/"}, {"TELWARD_DRIVE_D", ""},
                                                  {"TELWARD_DRIVE_E", "bbs/e"},       {"TELWARD_DRIVE_Z", "/"},
                                                  {"TELWARD_DRIVE_c", "/lower/case"}, {"TELWARD_DRIVE_F", "~/f"}};
  const DriveSetup setup = read_drive_setup([&](std::string_view name) {
    const auto found = env.find(std::string(name));
    return found == env.end() ? std::string() : found->second;
  });
  EXPECT_EQ(setup.drives.folder('C'), "/srv/bbs/c/");
  EXPECT_EQ(setup.drives.folder('Z'), "/");
  for (const char letter : {'A', 'D', 'E', 'F', 'Y'}) EXPECT_EQ(setup.drives.folder(letter), "") << letter;
  EXPECT_EQ(setup.warnings,
            (std::vector<std::string>{
                "telward: TELWARD_DRIVE_E=\"bbs/e\" ignored (not an absolute path); drive E: is not named",
                "telward: TELWARD_DRIVE_F=\"~/f\" ignored (not an absolute path); drive F: is not named"}));
}

TEST(ConsoleSettingsText, DelayScale) {
  const struct {
    const char* text;
    std::optional<double> scale;
  } cases[] = {{"0", 0.0},           {"0.5", 0.5},         {"2", 2.0},           {"1.25", 1.25},
               {".5", 0.5},          {"3.", 3.0},          {"000.0", 0.0},       {"", std::nullopt},
               {"-1", std::nullopt}, {"-0", std::nullopt}, {"abc", std::nullopt}, {"1x", std::nullopt},
               {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+2", std::nullopt}, {"1e3", std::nullopt},
               {".", std::nullopt},  {"1.2.3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
               {"0x10", std::nullopt}, {"0,5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_delay_scale(c.text), c.scale) << '"' << c.text << '"';
}

TEST(ConsoleSettingsText, ConsoleChoice) {
  const struct {
    const char* text;
    std::optional<ConsoleChoice> choice;
  } cases[] = {{"auto", ConsoleChoice::automatic}, {"ansi", ConsoleChoice::ansi}, {"none", ConsoleChoice::none},
               {"ANSI", std::nullopt},  {"Auto", std::nullopt}, {"bogus", std::nullopt},
               {"ansi ", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_console_choice(c.text), c.choice) << '"' << c.text << '"';
}

// Every combination that matters of the three variables and what the
// console turned out to be: the output, the pauses' scale and the warnings.
TEST(ConsoleSettings, DecidedFromTheVariablesAndTheTarget) {
  const ConsoleTarget terminal{5, true, ""};
  const ConsoleTarget plain_file{5, false, ""};
  const ConsoleTarget unopened{-1, false, "No such file or directory"};
  const ConsoleTarget stdout_terminal{1, true, ""};
  const ConsoleTarget stdout_pipe{1, false, ""};
  const struct {
    const char* name;
    ConsoleVariables variables;
    ConsoleTarget target;
    ConsoleOutput output;
    double scale;
    std::vector<std::string> warnings;
  } cases[] = {
      {"auto on a terminal keeps the pauses", {}, stdout_terminal, ConsoleOutput::ansi, 1.0, {}},
      {"auto with no terminal drops them", {}, stdout_pipe, ConsoleOutput::none, 0.0, {}},
      {"none drops them", {"none", "", "", ""}, stdout_terminal, ConsoleOutput::none, 0.0, {}},
      {"ansi into a pipe keeps them", {"ansi", "", "", ""}, stdout_pipe, ConsoleOutput::ansi, 1.0, {}},
      {"a set scale counts when nothing is drawn", {"none", "", "0.5", ""}, stdout_pipe, ConsoleOutput::none, 0.5, {}},
      {"a set scale counts when drawing", {"", "", "2", ""}, stdout_terminal, ConsoleOutput::ansi, 2.0, {}},
      {"the named terminal", {"", "/dev/pts/7", "", ""}, terminal, ConsoleOutput::ansi, 1.0, {}},
      {"ansi into a named plain file", {"ansi", "/tmp/rec", "", ""}, plain_file, ConsoleOutput::ansi, 1.0, {}},
      {"a named file that is no terminal", {"auto", "/tmp/rec", "", ""}, plain_file, ConsoleOutput::none, 0.0,
       {"telward: TELWARD_TERMINAL=\"/tmp/rec\" is not a terminal; nothing is drawn"}},
      {"a named terminal that cannot be opened", {"ansi", "/dev/tty99", "", ""}, unopened, ConsoleOutput::none, 0.0,
       {"telward: TELWARD_TERMINAL=\"/dev/tty99\" cannot be opened (No such file or directory); nothing is drawn"}},
      {"none never minds the terminal", {"none", "/dev/tty99", "", ""}, unopened, ConsoleOutput::none, 0.0, {}},
      {"an upper-case choice", {"ANSI", "", "", ""}, stdout_pipe, ConsoleOutput::none, 0.0,
       {"telward: TELWARD_CONSOLE=\"ANSI\" ignored (not auto, ansi or none); using auto"}},
      {"a bogus choice on a terminal", {"bogus", "", "", ""}, stdout_terminal, ConsoleOutput::ansi, 1.0,
       {"telward: TELWARD_CONSOLE=\"bogus\" ignored (not auto, ansi or none); using auto"}},
      {"a word for a scale, nothing drawn", {"none", "", "abc", ""}, stdout_pipe, ConsoleOutput::none, 0.0,
       {"telward: TELWARD_DELAY_SCALE=\"abc\" ignored (not a decimal number of 0 or more); using 0"}},
      {"a negative scale, drawing", {"ansi", "", "-1", ""}, stdout_pipe, ConsoleOutput::ansi, 1.0,
       {"telward: TELWARD_DELAY_SCALE=\"-1\" ignored (not a decimal number of 0 or more); using 1"}},
      {"a decimal comma", {"", "", "0,5", ""}, stdout_terminal, ConsoleOutput::ansi, 1.0,
       {"telward: TELWARD_DELAY_SCALE=\"0,5\" ignored (not a decimal number of 0 or more); using 1"}},
      {"two mistakes, two lines", {"bogus", "", "x", ""}, stdout_pipe, ConsoleOutput::none, 0.0,
       {"telward: TELWARD_CONSOLE=\"bogus\" ignored (not auto, ansi or none); using auto",
        "telward: TELWARD_DELAY_SCALE=\"x\" ignored (not a decimal number of 0 or more); using 0"}},
  };
  for (const auto& c : cases) {
    const ConsoleDecision decision = decide_console(c.variables, c.target);
    EXPECT_EQ(decision.console.output, c.output) << c.name;
    EXPECT_EQ(decision.console.delay_scale, c.scale) << c.name;
    EXPECT_EQ(decision.console.output_fd, c.target.fd) << c.name;
    EXPECT_EQ(decision.warnings, c.warnings) << c.name;
  }
}

TEST(ConsoleSettings, ReadFromTheEnvironmentOpeningTheNamedTerminal) {
  std::map<std::string, std::string> env = {{"TELWARD_SCREEN_LOG", "/tmp/some/screen.log"},
                                            {"TELWARD_TERMINAL", "/dev/null"}};
  const auto lookup = [&](std::string_view name) {
    const auto found = env.find(std::string(name));
    return found == env.end() ? std::string() : found->second;
  };
  ConsoleSetup setup = read_console_setup(lookup);
  EXPECT_GE(setup.device.fd, 0) << "/dev/null opens";
  EXPECT_FALSE(setup.device.terminal);
  EXPECT_EQ(setup.decision.console.output, ConsoleOutput::none);
  EXPECT_EQ(setup.decision.console.screen_log_path, "/tmp/some/screen.log");
  EXPECT_EQ(setup.decision.warnings.size(), 1u);

  env["TELWARD_CONSOLE"] = "ansi";
  setup = read_console_setup(lookup);
  EXPECT_EQ(setup.decision.console.output, ConsoleOutput::ansi) << "ansi draws into whatever opened";
  EXPECT_EQ(setup.decision.console.output_fd, setup.device.fd);

  env["TELWARD_TERMINAL"] = "/nonexistent/tty";
  setup = read_console_setup(lookup);
  EXPECT_EQ(setup.device.fd, -1);
  EXPECT_EQ(setup.decision.console.output, ConsoleOutput::none);
  ASSERT_EQ(setup.decision.warnings.size(), 1u);
  EXPECT_NE(setup.decision.warnings[0].find("cannot be opened (No such file or directory)"), std::string::npos);

  env["TELWARD_CONSOLE"] = "none";
  setup = read_console_setup(lookup);
  EXPECT_EQ(setup.decision.warnings.size(), 0u) << "with none the terminal is not even opened";
}

// TELWARD_TERMINAL_TYPE names the console's type in terminfo; a pseudo-
// terminal is no virtual console, so unset it is the assumed xterm-like
// terminal, and a name terminfo lacks is reported and that default taken.
TEST(ConsoleSettings, TerminalTypeFromTheEnvironment) {
  support::PseudoTerminal pty;
  const struct {
    const char* type;
    const char* name;
    bool alternate_screen;
    int colours;
    std::vector<std::string> warnings;
  } cases[] = {
      {"", "", true, 16, {}},
      {"linux", "linux", false, 8, {}},
      {"xterm-256color", "xterm-256color", true, 256, {}},
      {"vt52x", "", true, 16,
       {"telward: TELWARD_TERMINAL_TYPE=\"vt52x\" ignored (terminfo has no such type); using an xterm-like terminal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::map<std::string, std::string> env = {{"TELWARD_TERMINAL", pty.device},
                                                    {"TELWARD_TERMINAL_TYPE", c.type}};
    const auto lookup = [&](std::string_view name) {
      const auto found = env.find(std::string(name));
      return found == env.end() ? std::string() : found->second;
    };
    const ConsoleSetup setup = read_console_setup(lookup);
    ASSERT_EQ(setup.decision.console.output, ConsoleOutput::ansi);
    const TerminalType& type = setup.decision.console.terminal_type;
    EXPECT_EQ(type.name, c.name);
    EXPECT_EQ(type.capabilities.alternate_screen, c.alternate_screen);
    EXPECT_EQ(type.capabilities.colours, c.colours);
    EXPECT_EQ(type.screen_device, "") << "no virtual console, no vcsa";
    EXPECT_EQ(setup.decision.warnings, c.warnings);
  }
}

}  // namespace
}  // namespace telward
