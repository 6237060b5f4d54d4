// The terminal writer: the one way bytes reach the console terminal while
// the screen is drawn, and the one place the terminal's settings are saved
// and given back.
//
// Who may touch what: the console terminal (its descriptor's writes and its
// termios settings) belongs to this module while the host console runs; the
// speaker module alone sends it speaker ioctls. The screen's cells are read
// only through take_snapshot; the bytes come from the renderer (terminal.h).
// No signal disposition is touched here.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/screen.h"
#include "platform/terminal.h"

namespace telward {

class TerminalWriter {
 public:
  TerminalWriter() = default;
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

 private:
  friend void terminal_writer_open(TerminalWriter& writer, int fd);
  friend void terminal_writer_enter(TerminalWriter& writer, Screen& screen);
  friend void terminal_writer_flush(TerminalWriter& writer, Screen& screen);
  friend void terminal_writer_bell(TerminalWriter& writer);
  friend void terminal_writer_give_back(TerminalWriter& writer);
  friend std::uint64_t terminal_writer_bytes(const TerminalWriter& writer);
  // Sends bytes; the writer lock is held, or no other thread writes.
  void send(std::string_view bytes);

  int fd_ = -1;                       // -1: not drawing
  std::mutex lock_;                   // one flush or bell at a time
  TerminalShadow shadow_;             // under lock_
  std::string pending_;               // under lock_
  std::atomic<bool> dead_{false};     // a hard write failure: nothing more is sent
  std::atomic<std::uint64_t> bytes_{0};
  bool settings_saved_ = false;       // set before the handler is armed, then only read
  termios saved_settings_{};
};

// Takes `fd` as the console terminal and saves its settings when it is a
// terminal and this process is in its foreground (a background process would
// be stopped for changing them). Changes nothing on the terminal, so that
// the stop action can be prepared before anything needs giving back. Call
// once, before any other operation, from the run's thread.
void terminal_writer_open(TerminalWriter& writer, int fd);

// Starts drawing: echo off (keys typed during the run must not be echoed
// across the screen) when the settings were saved, the alternate screen,
// and the whole of `screen`. Forgets earlier resize requests. Call once,
// after terminal_writer_open.
void terminal_writer_enter(TerminalWriter& writer, Screen& screen);

// Sends what changed on `screen` since the last flush (all of it after a
// resize request), clipped to the terminal's size as it is now. Thread safe.
void terminal_writer_flush(TerminalWriter& writer, Screen& screen);

// Sends BEL. Thread safe.
void terminal_writer_bell(TerminalWriter& writer);

// Gives the terminal back: colours reset, cursor shown, the alternate screen
// left (unless the terminal is dead), and the saved settings restored.
// Async-signal safe and takes no lock, so that the stop action can use it:
// call it once no thread flushes any more, or from the stop action.
void terminal_writer_give_back(TerminalWriter& writer);

// Terminal bytes written so far. Thread safe.
std::uint64_t terminal_writer_bytes(const TerminalWriter& writer);

}  // namespace telward
