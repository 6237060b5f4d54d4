// The program's entry point: one run per caller. The command line is not
// read, except for the two requests --help and --version.
#include <cstdio>

#include <exception>

#include "platform/process.h"
#include "run/command_line.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  // Before anything is opened: no board file may become standard error.
  if (!telward::open_standard_descriptors()) return 2;
  try {
    if (argc > 1) {
      if (const auto answer = telward::command_line_answer(argv[1])) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
      }
    }
    return telward::run_program();
  } catch (...) {
    return telward::stop_for_exception(std::current_exception());
  }
}
