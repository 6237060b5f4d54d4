#include "run/run_program.h"

namespace telward {
int run_program() { return 0; }
}  // namespace telward
