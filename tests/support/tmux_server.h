// A tmux server of a test's own, for tests that need a real terminal: on a
// socket in a scratch directory, killed when the test ends; and the shell
// helpers around it.
#pragma once

#include <functional>
#include <string>

#include "support/fixtures.h"

namespace telward::support {

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a shell command, its standard error discarded.
CommandResult run_shell(const std::string& command);

// The text quoted for the shell.
std::string quoted(const std::string& text);

bool tmux_installed();

// Polls `done` every 10 ms for at most `seconds`.
bool wait_until(const std::function<bool()>& done, double seconds);

struct TmuxServer {
  ScratchDir dir;
  TmuxServer();  // writes dir/tmux.conf: no status line, panes stay after their command
  std::string command(const std::string& arguments) const;
  CommandResult run(const std::string& arguments) const;
  // The pane of session "t", as text.
  std::string pane(const std::string& options = "") const;
  std::string format(const std::string& text) const;
  ~TmuxServer();
};

}  // namespace telward::support
