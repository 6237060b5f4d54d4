// The program's entry point: one run per caller. The command line asks only
// for the usage or the version; an unknown option is a usage error, and
// every other argument is ignored.
#include <exception>
#include <string>

#include "host/process.h"
#include "run/command_line.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  // Before anything is opened: no board file may become standard error.
  if (!telward::open_standard_descriptors()) return 2;
  try {
    using telward::CommandLineRequest;
    const char* const* arguments = argv;
    const CommandLineRequest request =
        telward::read_command_line({arguments + (argc > 0 ? 1 : 0), arguments + (argc > 0 ? argc : 0)});
    switch (request.kind) {
      case CommandLineRequest::Kind::screen:
        return telward::run_program(request.node);
      case CommandLineRequest::Kind::usage_error:
        telward::write_standard_error(request.text);
        return 2;
      case CommandLineRequest::Kind::answer:
        break;
    }
    if (const std::string problem = telward::write_standard_output(request.text); !problem.empty()) {
      telward::write_standard_error("telward: the answer could not be written to standard output (" + problem + ")\n");
      return 2;
    }
    return 0;
  } catch (...) {
    return telward::stop_for_exception(std::current_exception());
  }
}
