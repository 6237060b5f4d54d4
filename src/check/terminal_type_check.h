// The console's terminal type as the run takes it (TELWARD_TERMINAL_TYPE,
// or what the console device is), and whether the run gives the sysop's
// screen back at the end, and why not.
#pragma once

#include "check/findings.h"
#include "check/setup_check.h"
#include "host/terminal_type.h"

namespace telward {

// The "TELWARD_TERMINAL_TYPE" item for the console the run would draw on:
// TELWARD_TERMINAL's device, or standard output. Opens the device for
// writing and reads the console's screen device, as a run does; writes
// neither.
void check_terminal_type(CheckReport& report, const CheckHost& host);

// The item for a console of `type` (the part of check_terminal_type after
// the type is known); `requested` is TELWARD_TERMINAL_TYPE's value.
void add_terminal_type_finding(CheckReport& report, std::string_view requested, const TerminalType& type);

}  // namespace telward
