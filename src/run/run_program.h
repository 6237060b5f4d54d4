// The run from start to exit status.
#pragma once

namespace telward {

// Runs the whole screening of the online caller; returns the process's exit
// status (0 or 1). A failure does not return: it ends through fatal_stop.
int run_program();

}  // namespace telward
