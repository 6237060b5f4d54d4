// The host console: draws the text screen on the terminal, keeps the PC
// timer tick going, writes the screen log, and gives the terminal back on
// every way out (normal end, failure stop, SIGINT, SIGTERM, SIGHUP).
//
// One host thread calls the tick handler at the PC timer rate and flushes
// screen changes by itself, at most 60 times a second, so that screen writes
// cost the run nothing but the screen's lock. Every terminal write goes
// through one writer under one mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace telward {

enum class ConsoleOutput { none, ansi };

// How the console is drawn, as the run control settled it.
struct HostConsoleSettings {
  ConsoleOutput output = ConsoleOutput::none;
  int output_fd = 1;            // the console terminal; -1: there is none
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
// turns echo off when the output is a terminal, enters the alternate screen
// and draws everything), installs the SIGINT, SIGTERM and SIGHUP handlers,
// ignores SIGPIPE, and starts the host thread. The thread calls
// on_tick(ticks since midnight) at every PC timer tick (1193182 / 65536 Hz)
// and flushes when it returns true; otherwise it flushes damaged rows at
// most 60 times a second; after SIGWINCH it draws the whole screen again.
// With output none nothing is ever written to the terminal, but ticks and
// the screen log go on. Starting a started console
// does nothing. One console per process.
void start_host_console(HostConsole& host, Screen& screen, const HostConsoleSettings& settings,
                        std::function<bool(std::uint32_t)> on_tick);

// Sends the screen's changes now. Thread safe.
void host_flush(HostConsole& host);

// Appends "@frame N <event>" and the whole screen to the screen log, when
// there is one. Failures to write it are ignored.
void host_log_frame(HostConsole& host, std::string_view event);

// Sleeps, going on after signals; 0 or less returns at once.
void host_sleep(double seconds);

// The console bell (BEL), only while drawing.
void host_bell(HostConsole& host);

// A tone on the PC speaker when the output is a Linux virtual console that
// allows it; otherwise silence. Either way it lasts `seconds`.
void host_tone(HostConsole& host, int hertz, double seconds);

// One BEL as an alarm sweep begins, when there is no speaker and drawing.
void host_sweep_begins(HostConsole& host);

// True when the console draws on a terminal, and when it has a speaker.
bool host_drawing(const HostConsole& host);
bool host_has_speaker(const HostConsole& host);

// Terminal bytes written so far (what the run cost the terminal).
std::uint64_t host_bytes_written(const HostConsole& host);

// Ordered teardown, once: stops and joins the host thread, flushes the last
// changes, appends the "exit S" frame to the screen log, leaves the alternate
// screen and restores the terminal settings. A dead terminal (EIO, EPIPE)
// is tolerated. Later calls do nothing.
void stop_host_console(HostConsole& host, int exit_status);

}  // namespace telward
