// The test's own tmux server (see tmux_server.h).
#include "support/tmux_server.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace telward::support {

CommandResult run_shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool tmux_installed() { return run_shell("command -v tmux").status == 0; }

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TmuxServer::TmuxServer() { write_file(dir / "tmux.conf", "set -g status off\nset -g remain-on-exit on\n"); }

std::string TmuxServer::command(const std::string& arguments) const {
  return "env LC_ALL=C.UTF-8 tmux -u -S " + quoted(dir / "tmux.sock") + " -f " + quoted(dir / "tmux.conf") + " " +
         arguments;
}

CommandResult TmuxServer::run(const std::string& arguments) const { return run_shell(command(arguments)); }

std::string TmuxServer::pane(const std::string& options) const { return run("capture-pane -p " + options + " -t t").out; }

std::string TmuxServer::format(const std::string& text) const { return run("display -p -t t " + quoted(text)).out; }

TmuxServer::~TmuxServer() { run("kill-server"); }

}  // namespace telward::support
