// The console terminal as a device: opening a terminal named by path (the
// sysop's console, or a pane's pseudo-terminal) and telling whether two
// descriptors lead to the same terminal.
#pragma once

#include <string>
#include <string_view>

namespace telward {

// A terminal device opened for reading and writing, without becoming the
// process's controlling terminal. Closes itself.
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

TerminalDevice open_terminal_device(std::string_view path);

// True when `path` can be opened as a terminal (the console device a run
// may be pointed at); opens it as open_terminal_device does, writes nothing,
// and closes it again.
bool is_terminal_device(std::string_view path);

// True when `fd` is a terminal.
bool is_terminal(int fd);

// True when both descriptors are terminals and lead to the same device.
bool same_terminal(int fd_a, int fd_b);

}  // namespace telward
