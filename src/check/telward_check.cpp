// telward-check: the sysop's companion to TELWARD (see check/commands.h).
#include <cstdio>
#include <exception>

#include "check/commands.h"
#include "pc/failure.h"
#include "host/process.h"

namespace {

// Whatever the check could not handle itself (a refused memory request):
// one line, and a status that never passes for a finished check. The check
// writes no file, so ending here leaves nothing half done.
[[noreturn]] void end_on_exception(std::exception_ptr exception) noexcept {
  try {
    const telward::Failure failure = telward::failure_of(exception);
    telward::write_standard_error("telward-check: " + failure.text + "\n");
  } catch (...) {
    telward::write_standard_error("telward-check: Out of memory\n");
  }
  telward::end_process(2);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, as the program does.
  if (!telward::open_standard_descriptors()) return 2;
  // The JSON library's destructors ask for memory, and an exception from
  // one (or any other noexcept place) would otherwise abort the check.
  std::set_terminate([] { end_on_exception(std::current_exception()); });
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const telward::CheckHost host{[](std::string_view name) { return telward::host_environment(name); }};
    const int status = telward::run_check(arguments, host);
    std::fflush(stdout);
    return status;
  } catch (...) {
    end_on_exception(std::current_exception());
  }
}
