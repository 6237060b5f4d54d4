// telward-check: the sysop's companion to TELWARD (see check/commands.h).
#include <cstdio>

#include "check/commands.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const telward::CheckHost host{[](std::string_view name) { return telward::host_environment(name); }};
  const int status = telward::run_check(arguments, host);
  std::fflush(stdout);
  return status;
}
