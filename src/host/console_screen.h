// The console's own screen, saved through its vcsa device before the run
// draws and written back when the run gives the console back: the way a
// terminal without an alternate screen (the Linux console) gets its cells
// and cursor back.
//
// A vcsa device reads as four bytes (rows, columns, cursor column, cursor
// row, the cursor counted from 0) and then a character byte and an
// attribute byte per cell, row by row; writing it from offset 0 puts the
// cursor and the cells back (the kernel ignores the rows and columns).
//
// Who owns what: docs/architecture.md (the console's saved screen). A
// SavedConsoleScreen closes its descriptor of the device. save() allocates
// and runs at set-up; restore() is async-signal safe (one pwrite loop over
// bytes saved before the stop action was armed).
#pragma once

#include <string>

namespace telward {

class SavedConsoleScreen {
 public:
  SavedConsoleScreen() = default;
  ~SavedConsoleScreen();  // closes the device
  SavedConsoleScreen(const SavedConsoleScreen&) = delete;
  SavedConsoleScreen& operator=(const SavedConsoleScreen&) = delete;

  // Opens `device` for reading and writing and reads the whole screen;
  // true when it is saved. On failure nothing is kept and problem() says
  // why (the system's words, or that it reads as no screen). Call once.
  bool save(const std::string& device);

  // Writes the saved screen back: the cells and the cursor. Does nothing
  // when nothing was saved, and nothing after the first call. True when
  // all of it was written. Async-signal safe.
  bool restore();

  bool saved() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  bool restored_ = false;
  std::string bytes_;
  std::string problem_;
};

}  // namespace telward
