// The console terminal as a device: opening a terminal named by path (the
// sysop's console, or a pane's pseudo-terminal) and telling whether two
// descriptors lead to the same terminal.
//
// Who owns what: docs/architecture.md (the console terminal). Every
// operation is thread safe.
#pragma once

#include <string>
#include <string_view>

namespace telward {

// A terminal device opened for writing, without becoming the process's
// controlling terminal. Closes itself.
struct TerminalDevice {
  int fd = -1;            // -1: it could not be opened
  bool terminal = false;  // the opened file is a terminal
  std::string problem;    // why it could not be opened (the system's words)

  TerminalDevice() = default;
  TerminalDevice(TerminalDevice&& other) noexcept;
  TerminalDevice& operator=(TerminalDevice&& other) noexcept;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;
  ~TerminalDevice();
};

// Opens `path` for writing only (a console device gives its group write
// and not read, as /dev/tty1 does with mode 620 and the group tty; the run
// never reads it: a key is waited for on standard input), without becoming
// its controlling process and without waiting for a carrier, then makes its
// writes blocking. On failure the device has fd -1 and the system's words in
// `problem`; a file that is not a terminal opens too, with terminal false.
TerminalDevice open_terminal_device(std::string_view path);

// True when `fd` is a terminal (false for -1).
bool is_terminal(int fd);

// The width in columns of the terminal on `fd`; 0 when it is no terminal
// or does not say.
int terminal_columns(int fd);

// True when both descriptors are terminals and lead to the same device.
bool same_terminal(int fd_a, int fd_b);

}  // namespace telward
