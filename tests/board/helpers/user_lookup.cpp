// A small program that looks a caller up in a user control file, for the
// board tests that run the lookup under the fault injector. Arguments: the
// board directory and the caller's name. Prints the phone field found (up to
// its first NUL byte) or "not found" and ends with 0; a stop ends with 2 and
// "stop: <text>" on standard error.
#include <cstdio>
#include <string>

#include "board/user_control.h"
#include "pc/failure.h"
#include "host/process.h"

int main(int argc, char** argv) {
  using namespace telward;
  if (argc != 3) {
    write_standard_error("usage: user_lookup BOARD_DIR NAME\n");
    end_process(3);
  }
  CallerRecord caller;
  caller.name = argv[2];
  try {
    const UserLookup lookup = find_user_details(argv[1], caller);
    const std::string shown =
        lookup.matched_record == 0 ? std::string("not found") : caller.phone.substr(0, caller.phone.find('\0'));
    // Standard output is descriptor 1, which the injector does not count.
    std::fputs((shown + "\n").c_str(), stdout);
    std::fflush(stdout);
  } catch (const Failure& failure) {
    write_standard_error("stop: " + failure.text + "\n");
    end_process(2);
  }
  end_process(0);
}
