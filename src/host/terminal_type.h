// The console's terminal type: what it can do, from the terminfo database
// (ncurses' libtinfo), and whether it is a Linux virtual console, whose
// cells and cursor can be saved and put back through its vcsa device.
//
// The Linux console has no alternate screen (before kernel 6.18; Debian 12
// runs 6.1), and terminfo's `linux` entry has no smcup: a run that asked it
// for one would leave the sysop's console covered by the last frame. So a
// virtual console is taken as `linux` unless TELWARD_TERMINAL_TYPE names
// another type, and anything else as the xterm-like terminal the run always
// assumed.
//
// Who owns what: docs/architecture.md (the terminal's type). The lookups
// run at set-up, before any thread is started (terminfo keeps a current
// entry of its own, which is put back after each lookup).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/terminal.h"

namespace telward {

// The type the console is drawn as.
struct TerminalType {
  std::string name;                  // the terminfo entry read; empty: the assumed terminal, no entry read
  TerminalCapabilities capabilities = assumed_terminal;
  int virtual_console = -1;          // the Linux virtual console it is (0: the one in front); -1 none
  // Where the console's cells and cursor are saved and put back, when its
  // type has no alternate screen: the vcsa device of its virtual console;
  // empty when there is none.
  std::string screen_device;
  bool requested_unknown = false;    // the type asked for has no terminfo entry: the default was taken
};

// The capabilities of the terminfo entry `name`; nothing when the database
// has no such entry (or no database is there).
std::optional<TerminalCapabilities> terminfo_capabilities(std::string_view name);

// The Linux virtual console the terminal on `fd` is: its number for
// /dev/ttyN (character major 4, minor 1 to 63), 0 for /dev/tty0 (the one in
// front), and the same for /dev/console when a virtual console is behind
// it; -1 for anything else (a pseudo-terminal, a serial line, a file).
int virtual_console_number(int fd);

// The vcsa device of virtual console `number`: /dev/vcsaN, or /dev/vcsa
// for 0 (the one in front); empty for a number below 0.
std::string virtual_console_screen_device(int number);

// The type for the console on `fd`: `requested` (TELWARD_TERMINAL_TYPE)
// when it is not empty and terminfo has it; else `linux` for a virtual
// console (from terminfo, or as the Linux console is when the database
// lacks it); else the assumed terminal. The screen device is named for a
// virtual console whose type has no alternate screen.
TerminalType console_terminal_type(std::string_view requested, int fd);

// Why the run may not save and put back the console's screen through
// `device`: the system's words when it cannot be opened for reading and
// writing, or that it reads as no screen; empty when it may.
std::string screen_device_problem(const std::string& device);

}  // namespace telward
