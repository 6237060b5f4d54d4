// The terminal writer: the one way bytes reach the console terminal while
// the screen is drawn, and the one place the terminal's settings are saved
// and given back.
//
// The console never holds the run: the writer writes the terminal without
// ever blocking (NonBlockingWrites, robust_io.h). A frame the terminal does
// not take at once (the sysop pressed Ctrl-S, a pane is stuck) keeps its
// unsent rest; until that rest has gone, later frames are dropped, and once
// it has gone the screen is drawn whole. Giving the terminal back waits for
// it about a second at most (stop_safety.h).
//
// Who owns what: docs/architecture.md (the console terminal). The stop
// signals are held on the drawing thread while a frame is made, so that the
// stop action never finds one half made on its own thread.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "host/console_screen.h"
#include "host/robust_io.h"
#include "pc/screen.h"
#include "pc/terminal.h"

namespace telward {

class TerminalWriter {
 public:
  TerminalWriter() = default;
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // Takes `fd` as the console terminal: saves its settings when it is a
  // terminal and this process is in its foreground (a background process would
  // be stopped for changing them), and begins writing it without blocking
  // (NonBlockingWrites: an open of its own, or else `fd` made non-blocking
  // until the terminal is given back; nothing is drawn when neither can be
  // had). Draws as a terminal of `type` can; a type without an alternate
  // screen has the console's cells and cursor saved through `screen_device`
  // (its vcsa device; empty: none) when the run may read and write it, or
  // else gets a cleared screen at the end. Makes the bytes that give it
  // back. Changes nothing on the terminal's settings, so that the stop
  // action can be prepared before anything needs giving back. Call once,
  // before any other operation, from the run's thread.
  void open(int fd, const TerminalCapabilities& type = assumed_terminal, const std::string& screen_device = {});

  // How the console's screen comes back at the end (known after open).
  ScreenReturn screen_return() const { return screen_return_; }

  // Starts drawing: echo off (keys typed during the run must not be echoed
  // across the screen) when the settings were saved, the alternate screen,
  // and the whole of `screen`. Forgets earlier resize requests. Call once,
  // after open.
  void enter(Screen& screen);

  // Sends what changed on `screen` since the last flush (all of it after a
  // resize request or a dropped frame), clipped to the terminal's size as it
  // is now; while the terminal has not taken the last frame's rest, only
  // that rest (what it takes of it). Never waits for the terminal; a failed
  // memory request drops the frame. Thread safe.
  void flush(Screen& screen);

  // True while a frame's rest or a dropped frame waits to be sent: the host
  // thread flushes again although the screen did not change. Thread safe.
  bool behind() const;

  // Sends BEL (dropped while the terminal is behind). Thread safe.
  void bell();

  // Gives the terminal back: switches the writer off first (a flush under way
  // on another thread is waited for; none starts after), then sends the last
  // frame's rest and the leave bytes (colours reset, cursor shown, the
  // alternate screen left or the screen cleared), waiting for the terminal
  // about a second at most, writes the saved console screen back, restores
  // the saved settings and ends the non-blocking writes (a shared
  // descriptor gets its flags back). Async-signal safe and takes no lock, so
  // that the stop action can use it (stop_safety.h). Later calls do nothing.
  void give_back();

  // After the terminal was given back: writes `text` there (the stop line, a
  // prompt) the NonBlockingWrites way, with the stop signals held, waiting
  // for the terminal about a second at most. Nothing when the terminal is
  // dead or the writer never drew.
  void say(std::string_view text);

  // Terminal bytes written so far. Thread safe.
  std::uint64_t bytes() const;

 private:
  friend struct DrawingTurn;
  // Sends bytes without waiting; what the terminal does not take becomes
  // the backlog. The writer lock is held, or no other thread writes.
  void send(std::string_view bytes);
  // Sends the backlog, waiting for room at most `wait_ms`; true when it
  // has all gone (or there was none). Async-signal safe.
  bool send_backlog(int wait_ms);
  // What a frame begins with: the terminal entered, the whole screen
  // redrawn, or only what changed.
  enum class FrameStart { enter, redraw, changes };
  // Makes and sends a frame of `snapshot`; on a refused allocation the
  // frame is lost and the next one draws everything. The writer lock is
  // held.
  void send_frame(const ScreenSnapshot& snapshot, FrameStart start);

  int fd_ = -1;                       // the descriptor written; -1: not drawing
  int shared_fd_ = -1;                // the caller's descriptor of the terminal
  NonBlockingWrites writes_;          // fd_'s, until given back
  std::mutex lock_;                   // one flush or bell at a time
  TerminalShadow shadow_;             // under lock_
  std::string pending_;               // under lock_
  std::string backlog_;               // under lock_: the rest of a frame the terminal did not take
  std::size_t backlog_sent_ = 0;      // under lock_
  std::atomic<bool> behind_{false};   // a backlog, or a dropped frame, waits
  bool redraw_ = false;               // under lock_: a frame was dropped, draw whole next
  std::atomic<bool> dead_{false};     // a hard write failure: nothing more is sent
  std::atomic<bool> off_{false};      // given back: nothing more is drawn
  std::atomic<bool> busy_{false};     // a frame or a bell is being made or sent
  std::atomic<std::uint64_t> bytes_{0};
  bool settings_saved_ = false;       // set before the handler is armed, then only read
  termios saved_settings_{};
  SavedConsoleScreen saved_screen_;   // saved before the handler is armed
  ScreenReturn screen_return_ = ScreenReturn::alternate;
  std::string leave_ = terminal_leave_sequence;  // made before the handler is armed, then only read
};

}  // namespace telward
