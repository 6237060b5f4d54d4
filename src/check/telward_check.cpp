// telward-check: the sysop's companion to TELWARD (see check/commands.h).
#include <cstdio>
#include <exception>

#include "check/commands.h"
#include "platform/failure.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // Before anything is opened, as the program does.
  if (!telward::open_standard_descriptors()) return 2;
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const telward::CheckHost host{[](std::string_view name) { return telward::host_environment(name); }};
    const int status = telward::run_check(arguments, host);
    std::fflush(stdout);
    return status;
  } catch (...) {
    // Whatever the check could not handle itself (a refused memory request):
    // one line, and a status that never passes for a finished check.
    try {
      const telward::Failure failure = telward::failure_of(std::current_exception());
      telward::write_standard_error("telward-check: " + failure.text + "\n");
    } catch (...) {
      telward::write_standard_error("telward-check: Out of memory\n");
    }
    return 2;
  }
}
