// What a posting will use, looked at beforehand without writing anything:
// the board's address files, the message folder (SM) and MESSAGE.CTL,
// GTMSGS and the next message's text file, and the report file's folder,
// each on its drive. Only a banned caller's run posts, and a posting that
// stops leaves its reports for every later run to post: so every run looks
// at these first, and says what would stop it while callers still pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pc/failure.h"

namespace telward {

// The stops a posting would make, in the order it would meet them: each
// the Failure it would raise (stop text, operation, the path as the run
// forms it, the host path, what stood in the way), as far as looking can
// tell (a drive not named, a folder missing or not to be listed, a file or
// folder this user may not read or write, no message number left). The
// first obstacle of the message folder ends the looking there: the rest of
// it follows from it. A look the host refuses for want of memory or file
// descriptors is none. Raises only for memory.
std::vector<Failure> posting_obstacles(std::string_view program_dir, std::string_view board_dir,
                                       std::string_view message_dir);

}  // namespace telward
