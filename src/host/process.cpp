// POSIX implementation of the process-level services (see process.h).
#include "host/process.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_time.h"
#include "host/robust_io.h"
#include "host/stop_signals.h"

namespace telward {

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one: every one below is open.
    const int opened = robust_open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened != fd) {
      robust_close(opened);
      return false;
    }
  }
  return true;
}

std::string host_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

std::string write_standard_output(std::string_view text) {
  ignore_broken_pipe();
  const WriteAllResult result = write_all(1, text.data(), text.size());
  return result.error == 0 ? std::string() : std::string(std::strerror(result.error));
}

void write_standard_error(std::string_view text) { write_to_descriptor(2, text); }

void write_to_descriptor(int fd, std::string_view text) {
  // A terminal is often the sysop's console, shared with the shell, and one
  // that has stopped taking output (Ctrl-S) must not hold the run. The stop
  // signals wait meanwhile: a stop that ended the process while the shared
  // descriptor was non-blocking would leave it so for the shell. A file or
  // a pipe takes all of it.
  if (::isatty(fd) == 1) {
    const StopSignalsBlocked held;
    write_shared(fd, text.data(), text.size());
    return;
  }
  write_all(fd, text.data(), text.size());
}

namespace {

// The key wait's stop action: the settings before the wait put back
// (tcsetattr is async-signal safe).
void restore_key_settings(void* saved, int) { ::tcsetattr(0, TCSANOW, static_cast<const termios*>(saved)); }

}  // namespace

void wait_for_key() {
  termios saved{};
  if (::tcgetattr(0, &saved) != 0) return;
  // Armed before the terminal changes, so that a stop signal at any moment
  // of the wait leaves it as it was.
  arm_stop_signals(restore_key_settings, &saved);
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  host_sleep(0.1);
  ::tcflush(0, TCIFLUSH);
  char key;
  robust_read(0, &key, 1);
  ::tcsetattr(0, TCSANOW, &saved);
  disarm_stop_signals(&saved);
}

void end_process(int status) { std::_Exit(status); }

}  // namespace telward
