// POSIX implementation of the process-level services.
#include "platform/process.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace telward {
namespace {
std::atomic<int> stop_status_value{2};
}

std::string host_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

bool standard_streams_are_terminals() { return ::isatty(0) == 1 && ::isatty(1) == 1; }
bool standard_output_is_terminal() { return ::isatty(1) == 1; }

void set_stop_status(int status) { stop_status_value.store(status); }
int stop_status() { return stop_status_value.load(); }

namespace {
sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

void hold_stop_signals() {
  const sigset_t set = stop_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_stop_signals() {
  const sigset_t set = stop_signal_set();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void write_standard_error(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(2, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;  // a signal, not a failure
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

void wait_for_key() {
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  ::usleep(100000);
  ::tcflush(0, TCIFLUSH);
  char key;
  while (::read(0, &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(0, TCSANOW, &saved);
}

void end_process(int status) { std::_Exit(status); }

}  // namespace telward
