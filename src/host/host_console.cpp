// The host console (see host_console.h): joins the terminal writer, the host
// thread, the screen log, the speaker and the stop signals, and holds the
// one teardown they share.
#include "host/host_console.h"

#include <atomic>
#include <optional>

#include "host/host_thread.h"
#include "host/host_time.h"
#include "host/screen_log.h"
#include "host/speaker.h"
#include "host/stop_safety.h"
#include "host/stop_signals.h"
#include "host/terminal_writer.h"

namespace telward {

struct HostConsoleState {
  HostConsoleState(Screen& screen, const HostConsoleSettings& settings)
      : screen(screen), settings(settings), log(settings.screen_log_path) {}

  Screen& screen;
  const HostConsoleSettings settings;
  bool drawing = false;
  bool speaker = false;
  bool stopped = false;
  std::atomic<bool> given_back{false};
  TerminalWriter terminal;
  ScreenLog log;
  HostThread thread;  // last: it goes first, while the rest still stands
};

namespace {

// The one teardown, for the normal end, a failure stop, the destructor and
// a stop signal, in the order docs/architecture.md gives: the speaker
// silenced, then the writer switched off and the terminal given back, all
// before the screen log, so that a log on a slow device never keeps the sysop's
// terminal in the program's state; then the "exit S" frame of `cells` when
// given, waiting for the log at most `log_wait_ms`. Runs once;
// async-signal safe.
void give_back(HostConsoleState& s, int exit_status, const ScreenCells* cells, int log_wait_ms) {
  if (s.given_back.exchange(true)) return;
  if (s.speaker) speaker_silence(s.settings.output_fd);
  if (s.drawing) s.terminal.give_back();
  if (cells != nullptr) s.log.write_last(exit_status, *cells, log_wait_ms);
}

// A stop signal's action. The cells are copied without the screen's lock
// (with a progress line still to be drawn drawn in); at worst the clock's
// cells are caught mid-update. The screen log gets what it takes at once.
void give_back_on_signal(void* context, int exit_status) {
  HostConsoleState& s = *static_cast<HostConsoleState*>(context);
  const ScreenCells cells = s.screen.cells_without_lock();
  give_back(s, exit_status, &cells, 0);
}

// Stops the thread and runs the teardown, with the stop signals held so
// that one arriving meanwhile waits for it and then ends the process. An
// unwinding run has no exit status: the terminal is given back without a
// last flush and without the exit frame.
void stop(HostConsoleState& s, std::optional<int> exit_status) {
  const StopSignalsBlocked held;
  s.thread.stop();
  if (exit_status) {
    if (s.drawing) s.terminal.flush(s.screen);
    const ScreenSnapshot last = s.screen.peek_snapshot();
    give_back(s, *exit_status, &last.cells, give_back_wait_ms);
  } else {
    give_back(s, 0, nullptr, 0);
  }
  s.stopped = true;
  disarm_stop_signals(&s);
}

bool running(const HostConsole& host) { return host.state && !host.state->stopped; }

}  // namespace

HostConsole::HostConsole() = default;

HostConsole::~HostConsole() {
  if (running(*this)) stop(*state, std::nullopt);
}

void start_host_console(HostConsole& host, Screen& screen, const HostConsoleSettings& settings,
                        std::function<bool(std::uint32_t)> on_tick) {
  if (running(host)) return;
  host.state = std::make_unique<HostConsoleState>(screen, settings);
  // From here on the console runs: whatever fails below (a thread the
  // system refuses) is given back by the one teardown of the stop.
  HostConsoleState* s = host.state.get();
  s->drawing = settings.output == ConsoleOutput::ansi;
  if (s->drawing) {
    s->terminal.open(settings.output_fd, settings.terminal_type.capabilities, settings.terminal_type.screen_device);
    s->speaker = speaker_allowed(settings.output_fd);
  }
  // The stop action must know how to give the terminal back before the
  // terminal is changed.
  arm_stop_signals(give_back_on_signal, s);
  if (s->drawing) s->terminal.enter(screen);

  HostThreadCalls calls{.on_tick = std::move(on_tick)};
  if (s->drawing) {
    calls.needs_flush = [s] {
      return s->screen.damaged() || resize_pending() || s->terminal.behind();
    };
    calls.flush = [s] { s->terminal.flush(s->screen); };
  }
  s->thread.start(std::move(calls));
}

void host_flush(HostConsole& host) {
  if (running(host) && host.state->drawing) host.state->terminal.flush(host.state->screen);
}

void host_log_frame(HostConsole& host, std::string_view event) {
  if (running(host) && host.state->log.enabled())
    host.state->log.write(event, host.state->screen.peek_snapshot().cells);
}

void host_say(HostConsole& host, std::string_view text) {
  if (host.state && host.state->stopped && host.state->drawing) host.state->terminal.say(text);
}

void host_bell(HostConsole& host) {
  if (running(host) && host.state->drawing) host.state->terminal.bell();
}

void host_tone(HostConsole& host, int hertz, double seconds) {
  if (running(host) && host.state->speaker)
    speaker_tone(host.state->settings.output_fd, hertz, seconds);
  else
    host_sleep(seconds);
}

void host_sweep_begins(HostConsole& host) {
  if (running(host) && host.state->drawing && !host.state->speaker) host.state->terminal.bell();
}

ScreenReturn host_screen_return(const HostConsole& host) {
  return host.state ? host.state->terminal.screen_return() : ScreenReturn::alternate;
}

bool host_drawing(const HostConsole& host) { return host.state && host.state->drawing; }
bool host_has_speaker(const HostConsole& host) { return host.state && host.state->speaker; }
std::uint64_t host_bytes_written(const HostConsole& host) {
  return host.state ? host.state->terminal.bytes() : 0;
}

void stop_host_console(HostConsole& host, int exit_status) {
  if (running(host)) stop(*host.state, exit_status);
}

}  // namespace telward
