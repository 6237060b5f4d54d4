// Runs one command the way bench/run times every command: standard input
// from /dev/null, standard output into a file, the time from the spawn to
// the child's end, and the child's peak resident memory. Started from this
// small process, the child's peak is its own and not its parent's (a child
// keeps its parent's peak through exec).
//
//   spawn_timed OUT_FILE PROGRAM [ARGUMENT...]
//
// Prints "SECONDS EXIT_STATUS PEAK_RESIDENT_KIB" on standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>

extern char** environ;

namespace {

double now() {
  timespec moment{};
  clock_gettime(CLOCK_MONOTONIC, &moment);
  return static_cast<double>(moment.tv_sec) + static_cast<double>(moment.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: spawn_timed OUT_FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);

  const double start = now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  const double seconds = now() - start;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "%.9f %d %ld\n", seconds, exit_status, usage.ru_maxrss);
  return 0;
}
