// The console where the sysop sees it: the built program drawing on a
// terminal named by TELWARD_TERMINAL (a pseudo-terminal) while standard
// output, the caller's line, stays empty; and on a terminal smaller than the
// screen (tmux), clipped, never wrapped, and drawn whole when it grows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/ansi_decoder.h"
#include "support/board_fixture.h"
#include "support/tmux_server.h"

namespace telward {
namespace {

using namespace telward::support;

// The cells a line of UTF-8 text takes: one a character.
std::size_t cell_count(const std::string& utf8) {
  std::size_t cells = 0;
  for (const char c : utf8) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return cells;
}

// Runs the program while a thread reads everything it draws on `pty`.
struct RunOnTerminal {
  ProcessResult run;
  std::string drawn;
};

// With `key_on_prompt`, standard input is the terminal too, and a key is
// typed there whenever the stop's prompt stands on it.
RunOnTerminal run_on_terminal(PseudoTerminal& pty, const std::map<std::string, std::string>& env,
                              bool key_on_prompt = false) {
  RunOnTerminal result;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    for (;;) {
      pollfd ready{pty.controller, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) {
        char buffer[65536];
        const ssize_t got = ::read(pty.controller, buffer, sizeof buffer);
        if (got > 0) {
          result.drawn.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
      }
      if (ended.load()) return;  // ended, and nothing more to read
      // Keys typed before the wait are discarded: type one again and again.
      if (key_on_prompt && result.drawn.find("Hit any key") != std::string::npos) {
        ::usleep(100000);
        if (::write(pty.controller, "k", 1) != 1) return;
      }
    }
  });
  result.run = run_process(telward_binary(), env, 60, {}, key_on_prompt ? pty.device : "/dev/null");
  ended.store(true);
  reader.join();
  return result;
}

// As the terminal type the sysop names: unset (what the run always
// assumed, an xterm-like terminal), xterm-256color, and linux (the Linux
// console's entry: no alternate screen, eight colours). The pseudo-terminal
// is no virtual console, so as linux there is no vcsa to save: the screen
// is cleared at the end and the cursor homed.
struct NamedTerminalCase {
  const char* name;
  const char* type;
  bool alternate_screen;
};

void PrintTo(const NamedTerminalCase& c, std::ostream* os) { *os << c.name; }

class NamedTerminal : public ::testing::TestWithParam<NamedTerminalCase> {};

TEST_P(NamedTerminal, DrawsOnTheNamedTerminalAndNothingOnStandardOutput) {
  const NamedTerminalCase& c = GetParam();
  PseudoTerminal pty;
  ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
  BoardFixture board;
  auto env = board.environment();
  env.erase("TELWARD_CONSOLE");  // auto: the named path is a terminal
  env["TELWARD_TERMINAL"] = pty.device;
  if (*c.type != '\0') env["TELWARD_TERMINAL_TYPE"] = c.type;
  const RunOnTerminal result = run_on_terminal(pty, env);
  EXPECT_EQ(result.run.status, 1) << result.run.err;
  EXPECT_EQ(result.run.out, "") << "the caller's line sees nothing";
  EXPECT_EQ(result.run.err, "");

  if (c.alternate_screen) {
    ASSERT_EQ(result.drawn.rfind("\x1b[?1049h", 0), 0u) << "drawing starts on the alternate screen";
  } else {
    EXPECT_EQ(result.drawn.find("\x1b[?1049"), std::string::npos) << "no private mode for a screen it lacks";
    // Every colour change stays within the type's eight colours.
    for (std::size_t at = result.drawn.find("\x1b["); at != std::string::npos; at = result.drawn.find("\x1b[", at + 1)) {
      const std::size_t end = result.drawn.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || result.drawn[end] != 'm') continue;
      for (const int code : csi_parameters(std::string_view(result.drawn).substr(at + 2, end - at - 2)))
        ASSERT_TRUE(code < 90) << "bright colour code " << code << " at " << at;
    }
    EXPECT_NE(result.drawn.find(";1m"), std::string::npos) << "bright through bold";
    EXPECT_TRUE(result.drawn.ends_with("\x1b[0m\x1b[H\x1b[2J\x1b[?25h")) << "cleared and homed at the end";
  }
  DecodedTerminal model;
  model.allow_bell = true;
  feed(model, result.drawn);
  EXPECT_TRUE(model.errors.empty()) << model.errors.front();
  EXPECT_NE(model.drawn.find(U"Current User Online Is : JOHN SMITH"), std::u32string::npos);
  EXPECT_NE(model.drawn.find(U" OH NO! I'v Been "), std::u32string::npos);
  EXPECT_FALSE(model.alternate) << "the terminal is given back";
  EXPECT_TRUE(model.cursor_visible);
  if (!c.alternate_screen) {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(decoded_cell(model, row, column).character, U' ') << "row " << row << " column " << column;
    EXPECT_EQ(model.row, 1);
    EXPECT_EQ(model.column, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, NamedTerminal,
                         ::testing::Values(NamedTerminalCase{"Assumed", "", true},
                                           NamedTerminalCase{"Xterm256Colours", "xterm-256color", true},
                                           NamedTerminalCase{"LinuxConsole", "linux", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run drawing on `pty` that stops at the current caller: gtuser.bbs is
// gone.
std::map<std::string, std::string> stopping_on_terminal(const BoardFixture& board, const PseudoTerminal& pty) {
  std::remove((board.board_dir + "/gtuser.bbs").c_str());
  auto env = board.environment();
  env["TELWARD_CONSOLE"] = "auto";
  env["TELWARD_TERMINAL"] = pty.device;
  return env;
}

TEST(ConsoleTerminal, StopIsShownOnTheNamedTerminalToo) {
  PseudoTerminal pty;
  ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
  BoardFixture board;
  const auto env = stopping_on_terminal(board, pty);
  const RunOnTerminal result = run_on_terminal(pty, env);
  const std::string stop = "File not found in module TELWARD  at address 0007:0001";
  EXPECT_EQ(result.run.status, 2);
  EXPECT_EQ(result.run.out, "");
  EXPECT_EQ(without_stop_times(result.run.err), "\n" + stop + "\nwhile opening " + board.board_dir + "/gtuser.bbs for reading\n");
  const std::size_t left = result.drawn.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(result.drawn.find(stop, left), std::string::npos) << "after the terminal was given back";
  EXPECT_EQ(result.drawn.find("Hit any key"), std::string::npos) << "standard input is not that terminal";
}

TEST(ConsoleTerminal, StopWaitsForAKeyWhenStandardInputIsThatTerminal) {
  PseudoTerminal pty;
  ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
  BoardFixture board;
  const auto env = stopping_on_terminal(board, pty);
  const RunOnTerminal result = run_on_terminal(pty, env, true);
  EXPECT_EQ(result.run.status, 2);
  EXPECT_EQ(result.run.out, "");
  const std::size_t prompt = result.drawn.find("Hit any key to return to system");
  ASSERT_NE(prompt, std::string::npos) << "the prompt stands on the sysop's terminal";
  EXPECT_GT(prompt, result.drawn.find("File not found in module TELWARD  at address 0007:0001"));
  EXPECT_EQ(result.run.err.find("Hit any key"), std::string::npos) << "not on standard error";
}

TEST(ConsoleTerminal, SmallerTerminalIsClippedNeverWrappedAndRedrawnWhenItGrows) {
  if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer tmux;
  BoardFixture board;
  // Long enough holds to look at the screen; the run is ended by a signal.
  // The shell outlives ^C to report the program's status.
  write_file(tmux.dir / "run.sh", "trap : INT\ncd " + support::quoted(tmux.dir.path) + "\n" + "QWXPATH=" + support::quoted(board.program_dir) +
                                      " GTPATH=" + support::quoted(board.board_dir) + " TELWARD_DELAY_SCALE=4 " +
                                      support::quoted(telward_binary()) + "\necho \"STATUS-$?\"\nexec sleep 30\n");
  ASSERT_EQ(tmux.run("new-session -d -s t -x 60 -y 20 " + support::quoted("sh " + support::quoted(tmux.dir / "run.sh"))).status, 0);

  // Row 17 holds the current user from column 12; a wrapped screen would
  // have pushed it rows further down.
  const std::string user = std::string(7, ' ') + "\u2551 \u2551 Current User Online Is : JOHN SMITH";
  std::vector<std::string> shown;
  ASSERT_TRUE(wait_until([&] {
    shown = lines_of(tmux.pane());
    return shown.size() == 20 && shown[16].rfind(user, 0) == 0;
  }, 20)) << tmux.pane();
  for (const auto& line : shown) EXPECT_LE(cell_count(line), 60u) << line;
  EXPECT_EQ(cell_count(shown[6]), 60u) << "row 7: the outer panel's top edge runs from column 8 to the edge: "
                                       << shown[6];

  ASSERT_EQ(tmux.run("resize-window -t t -x 80 -y 25").status, 0);
  ASSERT_TRUE(wait_until([&] {
    shown = lines_of(tmux.pane());
    return shown.size() == 25 && shown[16].rfind(user, 0) == 0 && cell_count(shown[6]) == 71;
  }, 10)) << "the whole screen after it grew:\n" << tmux.pane();

  tmux.run("send-keys -t t C-c");
  ASSERT_TRUE(wait_until([&] { return tmux.pane().find("STATUS-2") != std::string::npos; }, 10)) << tmux.pane();
}

}  // namespace
}  // namespace telward
