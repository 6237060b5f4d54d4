// Test fixtures shared by every test program: scratch directories, whole-file
// reads and writes, and running the built program as a process.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_time.h"
#include "support/file_bytes.h"

namespace telward::support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

// A pseudo-terminal pair of 80 x 25: the controlling side, which a test
// reads, and the terminal side, held open too so that the terminal never
// hangs up between runs; the terminal device's path to open as a terminal.
// Closed when the object goes.
struct PseudoTerminal {
  int controller = -1;
  int terminal = -1;
  std::string device;
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  // Types Ctrl-S (flow control on) and returns once the terminal takes no
  // output; false when it still does after two seconds. Ctrl-Q starts it
  // again.
  bool stop_output() const;
  void start_output() const;
};

// A pipe, both ends closed when the object goes. With `reads_wait` false
// its reading end never blocks, so that drain() returns what is there now.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  explicit Pipe(bool reads_wait = true);
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_read_end();
  std::string drain();  // what can be read, until the end or (not waiting) an empty pipe
};

bool path_exists(const std::string& path);
void make_directory(const std::string& path);

// A date and time for a fake clock; weekday 0 = Sunday.
DateTime moment(int year, int month, int day, int hour, int minute, int second, int weekday);

// The lines of a text, each ended by `ending`; a rest without one is a last
// line. With `whole`: only the ended lines, and `whole` is false when such a
// rest (a line cut short) was left out.
std::vector<std::string> lines_of(std::string_view text, std::string_view ending = "\n");
std::vector<std::string> lines_of(std::string_view text, std::string_view ending, bool& whole);
// The text with every run of blanks and line ends made one blank: a
// wrapped checklist read as the sentences it was wrapped from.
std::string joined_lines(std::string_view text);

// Standard error with the time of each stop line taken out: a line that
// begins "YYYY-MM-DD HH:MM:SS " (digits where the letters are) loses those
// 20 bytes, so that a run's stop can be compared whole. The time itself is
// the stop tests' to check.
std::string without_stop_times(std::string_view text);

// A node list line: the address in columns 1 to 7, the sysop's name from
// column 62, blanks to column 80.
std::string node_list_line(const std::string& address, const std::string& sysop);

// Joins lines with CR LF after each.
std::string dos_lines(const std::vector<std::string>& lines);

struct ProcessResult {
  int status = -1;        // exit status, or 128 + signal number
  std::string out;        // standard output
  std::string err;        // standard error
  long peak_kib = 0;      // its peak resident memory (ru_maxrss), KiB
  double seconds = 0;     // from its start to its end
};

// Starts `program` with `arguments` and exactly the environment `env` (plus
// PATH unless it names one), without waiting for it: its descriptors as
// `actions` set them up (nullptr: this process's own), and the stop signals
// (SIGINT, SIGTERM, SIGHUP, SIGPIPE) with their default action and
// unblocked, whatever the test runner has done with them. The process id,
// or -1 when it could not be started.
pid_t start_process(const std::string& program, const std::map<std::string, std::string>& env,
                    const posix_spawn_file_actions_t* actions, const std::vector<std::string>& arguments = {});

// Runs `program` as start_process starts it, standard input from `input`
// (/dev/null unless given), and collects its output. Kills it after
// `timeout_seconds`.
ProcessResult run_process(const std::string& program, const std::map<std::string, std::string>& env,
                          double timeout_seconds = 60, const std::vector<std::string>& arguments = {},
                          const std::string& input = "/dev/null");

// The "name number" lines of a preload library's count file (the fault
// injector's, the allocation failer's); empty when there is none.
std::map<std::string, unsigned long> read_counts(const std::string& path);

// The built telward binary.
inline std::string telward_binary() { return TELWARD_BINARY; }
// The built telward-check binary.
inline std::string telward_check_binary() { return TELWARD_CHECK_BINARY; }

}  // namespace telward::support
