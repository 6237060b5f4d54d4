// The program's entry point: one run per caller, no arguments.
#include "run/run_program.h"

int main() { return telward::run_program(); }
