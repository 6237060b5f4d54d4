// The host console in a real terminal: a helper draws the known screen
// inside a private tmux server; the pane must show it cell for cell, and
// after a normal end or a stop signal in the middle of a pause the pane is
// back on the shell's screen with the terminal settings restored. Drawn as
// the Linux console (no alternate screen, eight colours), nothing asks the
// pane for an alternate screen, and the console's own screen is written
// back through a stand-in for its vcsa device, or cleared.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ansi_decoder.h"
#include "support/console_screen_bytes.h"
#include "text/text.h"
#include "helpers/known_screen.h"
#include "pc/cp437.h"
#include "pc/terminal.h"
#include "support/fixtures.h"
#include "support/tmux_server.h"

namespace telward {
namespace {

using support::lines_of;
using support::quoted;
using support::TmuxServer;
using support::tmux_installed;
using support::wait_until;

// The known screen's rows as a terminal shows them, with the blanks at the
// end of each row left off (as tmux's capture leaves them off).
std::vector<std::string> expected_rows(const ScreenSnapshot& snapshot) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen_rows; ++row) {
    std::string text;
    for (int column = 1; column <= screen_columns; ++column)
      text += cp437_utf8(snapshot.cells[cell_index(row, column)].character);
    rows.push_back(std::string(trim_trailing_blanks(text)));
  }
  return rows;
}

enum class Ending { go_file, ctrl_c, sigterm, sighup };

struct TmuxCase {
  const char* name;
  Ending ending;
  int status;
  const char* type = "";  // TELWARD_TERMINAL_TYPE; empty: not set
  ScreenReturn screen = ScreenReturn::alternate;
};

void PrintTo(const TmuxCase& c, std::ostream* os) { *os << c.name; }

class TerminalInTmux : public ::testing::TestWithParam<TmuxCase> {};

TEST_P(TerminalInTmux, DrawsTheScreenAndGivesTheTerminalBack) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer tmux;
  const std::string& dir = tmux.dir.path;
  const TmuxCase& c = GetParam();
  const bool linux_console = c.screen != ScreenReturn::alternate;
  // The stand-in for the console's vcsa device: a readable one, or a path
  // with nothing there.
  const std::string console_before = support::console_screen_bytes(25, 80, 7, 2);
  if (c.screen == ScreenReturn::restored) support::write_file(tmux.dir / "vcsa", console_before);
  const std::string helper_arguments =
      quoted(dir) + (linux_console ? " " + quoted(tmux.dir / "vcsa") : std::string());
  const std::string type_setting = *c.type != '\0' ? "TELWARD_TERMINAL_TYPE=" + quoted(c.type) + " " : "";
  // The shell catches SIGINT itself, so that it lives on to report the
  // helper's status after ^C (the helper still gets the default action).
  support::write_file(tmux.dir / "run.sh",
                      "trap : INT\n"
                      "cd " + quoted(dir) + "\n"
                      "stty -g > stty.before\n"
                      "echo BEFORE-MARK\n" +
                          type_setting + "TELWARD_SCREEN_LOG=screen.log " + quoted(TELWARD_TERMINAL_HELPER) + " " +
                          helper_arguments + "\n"
                          "echo \"STATUS-$?\"\n"
                          "stty -g > stty.after\n"
                          "touch done\n"
                          "exec sleep 30\n");
  ASSERT_EQ(tmux.run("new-session -d -s t -x 80 -y 25 " + quoted("sh " + quoted(tmux.dir / "run.sh"))).status, 0);

  ASSERT_TRUE(wait_until([&] { return support::path_exists(tmux.dir / "ready"); }, 10)) << tmux.pane();
  const int pid = std::stoi(support::read_file(tmux.dir / "ready"));

  Screen screen;
  support::draw_known_screen(screen);
  const ScreenSnapshot known = screen.peek_snapshot();
  const std::vector<std::string> expected = expected_rows(known);
  std::vector<std::string> shown;
  wait_until([&] { return (shown = lines_of(tmux.pane())) == expected; }, 5);
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(shown[row], expected[row]) << "row " << row + 1;
  EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), linux_console ? "0 0\n" : "1 0\n")
      << "alternate screen only for a type that has one, cursor hidden";
  // The drawing covers the console's cells, as its vcsa device would show.
  if (c.screen == ScreenReturn::restored) support::write_file(tmux.dir / "vcsa", std::string(console_before.size(), '#'));

  // Colours, as tmux reports them, for every cell that holds a character.
  support::DecodedTerminal colours;
  colours.lenient_sgr = true;
  const std::vector<std::string> coloured = lines_of(tmux.pane("-e"));
  for (std::size_t row = 0; row < coloured.size() && row < 25; ++row) {
    colours.row = static_cast<int>(row) + 1;
    colours.column = 1;
    colours.pending_wrap = false;
    support::feed(colours, coloured[row]);
  }
  constexpr int dos_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int compared = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell cell = known.cells[cell_index(row, column)];
      if (cp437_code_point(cell.character) == U' ') continue;
      const support::DecodedCell& seen = support::decoded_cell(colours, row, column);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      // Eight colours: the bright ones are the same in bold.
      ASSERT_EQ(seen.foreground, dos_to_ansi[cell.attribute & 7] + (linux_console ? 0 : cell.attribute & 8));
      ASSERT_EQ(seen.bold, linux_console && (cell.attribute & 8) != 0);
      ASSERT_EQ(seen.background, dos_to_ansi[(cell.attribute >> 4) & 7]);
      ASSERT_EQ(seen.blink, (cell.attribute & 0x80) != 0);
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);

  switch (c.ending) {
    case Ending::go_file: support::write_file(tmux.dir / "go", ""); break;
    case Ending::ctrl_c: tmux.run("send-keys -t t C-c"); break;
    case Ending::sigterm: ::kill(pid, SIGTERM); break;
    case Ending::sighup: ::kill(pid, SIGHUP); break;
  }
  ASSERT_TRUE(wait_until([&] { return support::path_exists(tmux.dir / "done"); }, 10)) << tmux.pane();
  std::string after;
  const std::string status_line = "STATUS-" + std::to_string(c.status);
  wait_until([&] { return (after = tmux.pane()).find(status_line) != std::string::npos; }, 5);
  switch (c.screen) {
    case ScreenReturn::alternate:
      EXPECT_NE(after.find("BEFORE-MARK\n" + status_line), std::string::npos) << "the shell's screen is back:\n" << after;
      EXPECT_EQ(after.find("TELWARD terminal check"), std::string::npos) << after;
      break;
    case ScreenReturn::restored:
      // The pane is no virtual console: its cells stay as drawn, and the
      // stand-in device holds the console's screen as it was.
      EXPECT_EQ(support::read_file(tmux.dir / "vcsa"), console_before) << "the console's cells and cursor written back";
      break;
    case ScreenReturn::cleared:
      EXPECT_EQ(lines_of(after).at(0), status_line) << "cleared, the cursor at the top left:\n" << after;
      EXPECT_EQ(after.find("TELWARD terminal check"), std::string::npos) << after;
      break;
  }
  EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1\n") << "normal screen, cursor shown";
  EXPECT_EQ(support::read_file(tmux.dir / "stty.after"), support::read_file(tmux.dir / "stty.before"))
      << "terminal settings restored";

  // The process's last frame in the screen log, whichever way it ended.
  const std::vector<std::string> log = lines_of(support::read_file(tmux.dir / "screen.log"));
  ASSERT_EQ(log.size(), 51u);
  EXPECT_EQ(log[0], "@frame 1 exit " + std::to_string(c.status));
  EXPECT_EQ(log[1], "TELWARD terminal check" + std::string(58, ' '));
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalInTmux,
                         ::testing::Values(TmuxCase{"NormalEnd", Ending::go_file, 0},
                                           TmuxCase{"InterruptKey", Ending::ctrl_c, 2},
                                           TmuxCase{"Sigterm", Ending::sigterm, 2},
                                           TmuxCase{"Sighup", Ending::sighup, 2},
                                           TmuxCase{"Xterm256Colours", Ending::go_file, 0, "xterm-256color"},
                                           TmuxCase{"LinuxConsoleSaved", Ending::go_file, 0, "linux",
                                                    ScreenReturn::restored},
                                           TmuxCase{"LinuxConsoleSavedSigterm", Ending::sigterm, 2, "linux",
                                                    ScreenReturn::restored},
                                           TmuxCase{"LinuxConsoleCleared", Ending::go_file, 0, "linux",
                                                    ScreenReturn::cleared}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telward
