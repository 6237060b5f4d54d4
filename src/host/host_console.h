// The host console: draws the text screen on the terminal, keeps the PC
// timer tick going, writes the screen log, sounds the speaker, and gives
// the terminal back on every way out (normal end, failure stop, a stop
// signal) through one teardown.
//
// It joins the modules that do each job: the terminal writer (the console
// terminal), the host thread (ticks and flushes), the screen log (its file),
// the speaker, and the stop signals (every signal of the process).
//
// Who owns what: docs/architecture.md (the teardown and its order).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/terminal_type.h"
#include "pc/screen.h"

namespace telward {

enum class ConsoleOutput { none, ansi };

// How the console is drawn, as the run control settled it.
struct HostConsoleSettings {
  ConsoleOutput output = ConsoleOutput::none;
  int output_fd = 1;            // the console terminal; -1: there is none
  // What the console terminal can do, and where its own screen is saved
  // when it has no alternate screen (console_terminal_type).
  TerminalType terminal_type;
  std::string screen_log_path;  // empty: no screen log
  double delay_scale = 1.0;
};

struct HostConsoleState;  // defined in host_console.cpp

struct HostConsole {
  std::unique_ptr<HostConsoleState> state;
  HostConsole();
  ~HostConsole();  // gives the terminal back if stop_host_console was not called
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;
};

// Starts drawing `screen` (with ansi output: saves the terminal settings and
// turns echo off when the output is a terminal in this process's
// foreground, saves the console's screen when its type has no alternate
// screen and the screen device lets it, enters the alternate screen when
// the type has one, and draws everything), arms the
// stop signals so that they give the console back and write the "exit S"
// frame, and starts the host thread. The thread calls on_tick(ticks since
// midnight) at every PC timer tick (1193182 / 65536 Hz) and flushes when it
// returns true; otherwise it flushes damaged rows at most 60 times a second;
// after SIGWINCH it draws the whole screen again. With output none nothing
// is ever written to the terminal, but ticks and the screen log go on.
// Starting a started console does nothing. When starting fails (the host
// thread is refused), the console counts as running, so that
// stop_host_console gives back what was changed. One console per process;
// call from the run's thread, which is where the stop signals are then
// handled.
void start_host_console(HostConsole& host, Screen& screen, const HostConsoleSettings& settings,
                        std::function<bool(std::uint32_t)> on_tick);

// Sends the screen's changes now. Thread safe.
void host_flush(HostConsole& host);

// Appends "@frame N <event>" and the whole screen to the screen log, when
// there is one. Failures to write it are ignored. From the run's thread.
void host_log_frame(HostConsole& host, std::string_view event);

// After stop_host_console: writes `text` on the console terminal it drew on
// (the stop line, the key prompt), waiting for the terminal about a second
// at most; nothing when it drew on none.
void host_say(HostConsole& host, std::string_view text);

// The console bell (BEL), only while drawing. Thread safe.
void host_bell(HostConsole& host);

// A tone on the PC speaker when the output is a Linux virtual console that
// allows it; otherwise silence. Either way it lasts `seconds`.
void host_tone(HostConsole& host, int hertz, double seconds);

// One BEL as an alarm sweep begins, when there is no speaker and drawing.
void host_sweep_begins(HostConsole& host);

// How the console's own screen comes back at the end of the drawing.
ScreenReturn host_screen_return(const HostConsole& host);

// True when the console draws on a terminal, and when it has a speaker.
bool host_drawing(const HostConsole& host);
bool host_has_speaker(const HostConsole& host);

// Terminal bytes written so far (what the run cost the terminal).
std::uint64_t host_bytes_written(const HostConsole& host);

// Ordered teardown, once, with the stop signals held until it is done:
// stops and joins the host thread, flushes the last changes, then the one
// teardown that a stop signal runs too (its order: docs/architecture.md):
// the speaker silenced, the writer off, the terminal given back (alternate
// screen left or the console's saved screen written back or the screen
// cleared, settings restored), the "exit S" frame appended to the screen
// log. A dead terminal
// (EIO, EPIPE) is tolerated; a terminal or a log that takes no output is
// waited for about a second each at most. Later calls do nothing. From the
// run's thread.
void stop_host_console(HostConsole& host, int exit_status);

}  // namespace telward
