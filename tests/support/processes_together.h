// Runs one piece of code in several processes at once, for tests of what
// concurrent runs on the nodes of one board do to shared files.
#pragma once

#include <functional>
#include <vector>

namespace telward::support {

// Forks `count` processes, holds them until all exist, then lets them run
// `body(index)` together (index 0 to count - 1). A process that returns ends
// with status 0; one whose body throws prints what it can to standard error
// and ends with status 1. Returns every process's exit status, in index
// order (128 + signal number for one that was killed).
std::vector<int> run_together(int count, const std::function<void(int index)>& body);

}  // namespace telward::support
