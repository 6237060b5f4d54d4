// The host console (see host_console.h): terminal writer, host thread,
// screen log, sounds, signal handling and the ordered teardown.
//
// The screen's cells belong to screen.cpp alone: this file reads them
// through snapshots, and the stop-signal handler, which may take no lock,
// through cells_without_lock.
#include "platform/host_console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/host_time.h"
#include "platform/process.h"
#include "platform/screen_log.h"
#include "platform/terminal.h"

namespace telward {

struct HostConsoleState {
  Screen* screen = nullptr;
  HostConsoleSettings settings;
  std::function<bool(std::uint32_t)> on_tick;
  bool drawing = false;
  bool speaker = false;
  bool stopped = false;

  // The one terminal writer.
  std::mutex writer;
  TerminalShadow shadow;
  std::string pending;
  bool terminal_dead = false;
  std::atomic<std::uint64_t> bytes_written{0};

  bool termios_saved = false;
  termios saved_termios{};

  // The screen log, opened at its first frame.
  std::mutex log_writer;
  std::atomic<int> log_fd{-1};
  std::atomic<int> frames{0};
  std::string log_buffer;

  std::mutex wake_lock;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// What the stop-signal handler needs, prepared beforehand so that it uses
// nothing but system calls: no locks, no allocation.
struct SignalContext {
  volatile sig_atomic_t armed = 0;
  int terminal_fd = -1;
  bool drawing = false;
  bool termios_saved = false;
  bool speaker = false;
  termios saved_termios{};
  const char* log_path = nullptr;  // null: no screen log
  std::atomic<int>* log_fd = nullptr;
  std::atomic<int>* frames = nullptr;
  const Screen* screen = nullptr;
  char frame[screen_log_frame_limit];
};

SignalContext signal_context;
std::once_flag handlers_installed;

// Set when the terminal was resized: the host thread then draws it all anew.
std::atomic<bool> redraw_requested{false};

void write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

void silence_speaker(int fd) {
#ifdef __linux__
  ::ioctl(fd, KIOCSOUND, 0);
#else
  (void)fd;
#endif
}

extern "C" void on_stop_signal(int) {
  SignalContext& c = signal_context;
  if (c.armed) {
    // The terminal first: a screen log on a slow device must not keep the
    // sysop's terminal in the program's state.
    if (c.speaker) silence_speaker(c.terminal_fd);
    if (c.drawing) write_all(c.terminal_fd, terminal_leave_sequence, sizeof terminal_leave_sequence - 1);
    if (c.termios_saved) ::tcsetattr(c.terminal_fd, TCSANOW, &c.saved_termios);
    if (c.log_path != nullptr) {
      int fd = c.log_fd->load();
      if (fd < 0) fd = open_screen_log(c.log_path);
      if (fd >= 0) {
        char event[16] = "exit ";
        const auto end = std::to_chars(event + 5, event + sizeof event, stop_status()).ptr;
        // Cells are read without the screen's lock; at worst the clock's
        // cells are caught mid-update.
        const std::size_t length =
            format_screen_log_frame(c.frame, c.frames->fetch_add(1) + 1,
                                    std::string_view(event, static_cast<std::size_t>(end - event)),
                                    cells_without_lock(*c.screen));
        append_screen_log(fd, c.frame, length);
      }
    }
  }
  ::_exit(stop_status());
}

extern "C" void on_resize_signal(int) { redraw_requested.store(true); }

void install_signal_handlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A dead terminal or log reader must not kill the process: writes report
  // EPIPE instead. Kept for the rest of the process, so that the stop
  // message to standard error cannot end it either.
  ::sigaction(SIGPIPE, &ignore, nullptr);

  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  for (const int s : stop_signals) sigaddset(&stop.sa_mask, s);
  stop.sa_flags = SA_RESTART;
  for (const int s : stop_signals) {
    struct sigaction before {};
    ::sigaction(s, nullptr, &before);
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored.
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &stop, nullptr);
  }

  struct sigaction resize {};
  resize.sa_handler = on_resize_signal;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, nullptr);
}

bool speaker_allowed(int fd) {
#ifdef __linux__
  int mode = 0;
  if (::ioctl(fd, KDGETMODE, &mode) != 0) return false;  // not a virtual console
  return ::ioctl(fd, KIOCSOUND, 0) == 0;
#else
  (void)fd;
  return false;
#endif
}

// Writes to the terminal; the writer lock is held. After a hard failure the
// terminal counts as dead and nothing more is sent.
void send(HostConsoleState& s, std::string_view bytes) {
  if (s.terminal_dead) return;
  const int fd = s.settings.output_fd;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      s.bytes_written += static_cast<std::uint64_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, 1000) > 0) continue;
    }
    s.terminal_dead = true;
    return;
  }
}

// Clips the drawing to the terminal's size as it is now. Asked at every
// flush: a terminal named by TELWARD_TERMINAL is not the process's own, and
// its resizing sends no SIGWINCH. Anything that is not a terminal (a file, a
// pipe) has no size and gets the whole screen.
void follow_terminal_size(HostConsoleState& s) {
  winsize size{};
  if (::ioctl(s.settings.output_fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  set_terminal_size(s.pending, s.shadow, size.ws_row, size.ws_col);
}

void flush_terminal(HostConsoleState& s) {
  if (!s.drawing) return;
  std::lock_guard guard(s.writer);
  if (s.terminal_dead) return;
  const ScreenSnapshot snapshot = take_snapshot(*s.screen);  // under the screen's lock
  s.pending.clear();
  if (redraw_requested.exchange(false)) append_terminal_redraw(s.pending, s.shadow);
  follow_terminal_size(s);
  render_frame(s.shadow, snapshot, s.pending);
  send(s, s.pending);
}

void send_bell(HostConsoleState& s) {
  std::lock_guard guard(s.writer);
  send(s, "\a");
}

void write_log_frame(HostConsoleState& s, std::string_view event) {
  if (s.settings.screen_log_path.empty()) return;
  const ScreenSnapshot snapshot = peek_snapshot(*s.screen);
  std::lock_guard guard(s.log_writer);
  int fd = s.log_fd.load();
  if (fd < 0) {
    fd = open_screen_log(s.settings.screen_log_path.c_str());
    s.log_fd.store(fd);
  }
  const int number = s.frames.fetch_add(1) + 1;
  if (fd < 0) return;  // a diagnostic: a log that cannot be written is left out
  s.log_buffer.resize(screen_log_frame_limit);
  const std::size_t length = format_screen_log_frame(s.log_buffer.data(), number, event, snapshot.cells);
  append_screen_log(fd, s.log_buffer.data(), length);
}

void host_thread(HostConsoleState* s) {
  using Clock = std::chrono::steady_clock;
  const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / timer_tick_hz));
  const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / 60));
  auto next_tick = Clock::now() + tick;
  auto next_flush = Clock::now() + frame;

  std::unique_lock lock(s->wake_lock);
  for (;;) {
    const auto until = s->drawing ? std::min(next_tick, next_flush) : next_tick;
    if (s->wake.wait_until(lock, until, [s] { return s->stopping; })) return;
    lock.unlock();

    const auto now = Clock::now();
    bool flush = false;
    if (now >= next_tick) {
      if (s->on_tick) flush = s->on_tick(ticks_since_midnight(host_now()));
      next_tick += tick;
      if (next_tick <= now) next_tick = now + tick;  // late: no burst of catch-up ticks
    }
    if (s->drawing && now >= next_flush) {
      flush = flush || screen_damaged(*s->screen) || redraw_requested.load();
      // Nothing to send: look again a frame later, not at once.
      next_flush = now + frame;
    }
    if (flush) {
      flush_terminal(*s);
      next_flush = now + frame;
    }
    lock.lock();
  }
}

void stop_thread(HostConsoleState& s) {
  {
    std::lock_guard guard(s.wake_lock);
    s.stopping = true;
  }
  s.wake.notify_all();
  if (s.thread.joinable()) s.thread.join();
}

// Gives the terminal back: speaker off, colours reset, cursor shown,
// alternate screen left, settings restored.
void restore_terminal(HostConsoleState& s) {
  if (s.drawing) {
    std::lock_guard guard(s.writer);
    if (s.speaker) silence_speaker(s.settings.output_fd);
    send(s, std::string_view(terminal_leave_sequence, sizeof terminal_leave_sequence - 1));
  }
  if (s.termios_saved) ::tcsetattr(s.settings.output_fd, TCSANOW, &s.saved_termios);
}

void disarm(HostConsoleState& s) {
  if (signal_context.screen == s.screen) signal_context.armed = 0;
}

}  // namespace

HostConsole::HostConsole() = default;

HostConsole::~HostConsole() {
  if (!state || state->stopped) return;
  state->stopped = true;
  stop_thread(*state);
  restore_terminal(*state);
  disarm(*state);
  if (state->log_fd.load() >= 0) ::close(state->log_fd.load());
}

void start_host_console(HostConsole& host, Screen& screen, const HostConsoleSettings& settings,
                        std::function<bool(std::uint32_t)> on_tick) {
  if (host.state && !host.state->stopped) return;
  auto s = std::make_unique<HostConsoleState>();
  s->screen = &screen;
  s->settings = settings;
  s->on_tick = std::move(on_tick);
  s->drawing = settings.output == ConsoleOutput::ansi;
  const int fd = settings.output_fd;
  // Only the terminal's foreground process may change its settings (a
  // background one would be stopped for trying).
  if (s->drawing && ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp() &&
      ::tcgetattr(fd, &s->saved_termios) == 0)
    s->termios_saved = true;
  if (s->drawing) s->speaker = speaker_allowed(fd);

  // The handler must know how to give the terminal back before the
  // terminal is changed.
  SignalContext& c = signal_context;
  c.armed = 0;
  c.terminal_fd = fd;
  c.drawing = s->drawing;
  c.termios_saved = s->termios_saved;
  c.saved_termios = s->saved_termios;
  c.speaker = s->speaker;
  c.log_path = settings.screen_log_path.empty() ? nullptr : s->settings.screen_log_path.c_str();
  c.log_fd = &s->log_fd;
  c.frames = &s->frames;
  c.screen = &screen;
  c.armed = 1;
  std::call_once(handlers_installed, install_signal_handlers);

  if (s->termios_saved) {
    // Keys typed during the run must not be echoed across the screen.
    termios quiet = s->saved_termios;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(fd, TCSANOW, &quiet);
  }
  if (s->drawing) {
    std::lock_guard guard(s->writer);
    const ScreenSnapshot snapshot = take_snapshot(screen);
    redraw_requested.store(false);
    append_terminal_enter(s->pending, s->shadow, snapshot.cursor_visible);
    follow_terminal_size(*s);
    render_frame(s->shadow, snapshot, s->pending);
    send(*s, s->pending);
  }

  // The host thread never takes the stop signals, so that the handler runs
  // on the run's own thread.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (const int sig : stop_signals) sigaddset(&blocked, sig);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
  s->thread = std::thread(host_thread, s.get());
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  host.state = std::move(s);
}

void host_flush(HostConsole& host) {
  if (host.state && !host.state->stopped) flush_terminal(*host.state);
}

void host_log_frame(HostConsole& host, std::string_view event) {
  if (host.state && !host.state->stopped) write_log_frame(*host.state, event);
}

void host_sleep(double seconds) {
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, 1e9);
  timespec request{};
  request.tv_sec = static_cast<time_t>(seconds);
  request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
  while (::nanosleep(&request, &request) != 0 && errno == EINTR) {
  }
}

void host_bell(HostConsole& host) {
  if (host.state && !host.state->stopped && host.state->drawing) send_bell(*host.state);
}

void host_tone(HostConsole& host, int hertz, double seconds) {
#ifdef __linux__
  if (host.state && !host.state->stopped && host.state->speaker && hertz > 0) {
    const int fd = host.state->settings.output_fd;
    const long divisor = std::clamp(pit_clock_hz / hertz, 1L, 65535L);
    ::ioctl(fd, KIOCSOUND, divisor);
    host_sleep(seconds);
    ::ioctl(fd, KIOCSOUND, 0);
    return;
  }
#endif
  (void)host;
  (void)hertz;
  host_sleep(seconds);
}

void host_sweep_begins(HostConsole& host) {
  if (host.state && !host.state->stopped && host.state->drawing && !host.state->speaker) send_bell(*host.state);
}

bool host_drawing(const HostConsole& host) { return host.state && host.state->drawing; }
bool host_has_speaker(const HostConsole& host) { return host.state && host.state->speaker; }
std::uint64_t host_bytes_written(const HostConsole& host) {
  return host.state ? host.state->bytes_written.load() : 0;
}

void stop_host_console(HostConsole& host, int exit_status) {
  if (!host.state || host.state->stopped) return;
  HostConsoleState& s = *host.state;
  stop_thread(s);
  flush_terminal(s);
  write_log_frame(s, "exit " + std::to_string(exit_status));
  restore_terminal(s);
  s.stopped = true;
  disarm(s);
  const int log_fd = s.log_fd.exchange(-1);
  if (log_fd >= 0) ::close(log_fd);
}

}  // namespace telward
