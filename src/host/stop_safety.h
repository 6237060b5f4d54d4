// What a stop signal may touch, in one place.
//
// A stop signal (SIGINT, SIGTERM, SIGHUP) runs the armed stop action inside
// its handler, on the run's thread, and then ends the process with the stop
// status (stop_signals.h). The handler can interrupt the run anywhere, so
// the action may use only what is listed here: each is async-signal safe
// (plain system calls, no lock, no allocation) and reads only state that
// was prepared before the action was armed or that is an atomic.
//
//   stop_signals   stop_status(): the status the process ends with.
//   robust_io      every call: the system calls on descriptors, write_all,
//                  write_within (the handler waits for the terminal alone,
//                  give_back_wait_ms at most).
//   host_time      monotonic_seconds(), which those waits are measured by.
//   screen         Screen::cells_without_lock(): a copy of the cells, no lock.
//   terminal_writer TerminalWriter::give_back().
//   console_screen SavedConsoleScreen::restore(): one pwrite loop over the
//                  console's cells saved before the action was armed.
//   speaker        speaker_silence().
//   screen_log     ScreenLog::write_last(), format_screen_log_frame().
//   cp437          cp437_utf8(), which the frame's rows are written with.
//   process        wait_for_key()'s own action: the terminal settings put
//                  back with tcsetattr.
//
// Everything else (a std::string that grows, a mutex, stdio, a
// std::function) is out of bounds inside the action.
//
// The teardown that the action runs, and its order: docs/architecture.md
// (Who owns what).
//
// A frame or a bell on the run's own thread is made with the stop signals
// held (terminal_writer.cpp), and so is a screen-log frame
// (screen_log.cpp): the action never finds one of them half made on the
// thread it interrupted.
#pragma once

namespace telward {

// How long a write waits for a device that does not take output, in
// milliseconds: the one deadline of giving the terminal back (and the
// screen log at the normal end), and of every text written on a shared
// terminal after it (write_shared: the stop line on standard error, a
// prompt on the console).
inline constexpr int give_back_wait_ms = 1000;

}  // namespace telward
