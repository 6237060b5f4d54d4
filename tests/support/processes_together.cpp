// Several processes started together (see processes_together.h).
#include "support/processes_together.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "pc/failure.h"

namespace telward::support {
namespace {

[[noreturn]] void run_child(int index, int gate, const std::function<void(int)>& body) {
  char byte;
  // The gate opens for everyone at once when the parent closes its end.
  while (::read(gate, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(gate);
  int status = 0;
  try {
    body(index);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "process %d stopped: %s\n", index, failure.text.c_str());
    status = 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "process %d failed: %s\n", index, error.what());
    status = 1;
  } catch (...) {
    status = 1;
  }
  std::fflush(stderr);
  ::_exit(status);  // never back into the test framework of the parent
}

}  // namespace

std::vector<int> run_together(int count, const std::function<void(int index)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);  // no buffered output copied into the children
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index) {
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(gate[1]);
      run_child(index, gate[0], body);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);

  std::vector<int> statuses;
  for (const pid_t pid : children) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) statuses.push_back(WEXITSTATUS(wait_status));
    else if (WIFSIGNALED(wait_status)) statuses.push_back(128 + WTERMSIG(wait_status));
    else statuses.push_back(-1);
  }
  if (static_cast<int>(children.size()) != count) throw std::runtime_error("fork failed");
  return statuses;
}

}  // namespace telward::support
