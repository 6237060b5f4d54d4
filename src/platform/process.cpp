// POSIX implementation of the process-level services (see process.h).
#include "platform/process.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/robust_io.h"
#include "platform/stop_signals.h"

namespace telward {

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

void write_to_descriptor(int fd, std::string_view text) { write_all(fd, text.data(), text.size()); }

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
  robust_read(0, &key, 1);
  ::tcsetattr(0, TCSANOW, &saved);
}

void end_process(int status) { std::_Exit(status); }

}  // namespace telward
