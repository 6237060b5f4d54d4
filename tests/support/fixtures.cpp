// Shared test fixtures (see fixtures.h).
#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace telward::support {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "telward-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

PseudoTerminal::PseudoTerminal() {
  controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
    throw std::runtime_error("no pseudo-terminal");
  device = ::ptsname(controller);
  terminal = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(controller, TIOCSWINSZ, &size);
}

PseudoTerminal::~PseudoTerminal() {
  if (terminal >= 0) ::close(terminal);
  if (controller >= 0) ::close(controller);
}

bool PseudoTerminal::stop_output() const {
  termios settings{};
  ::tcgetattr(terminal, &settings);
  settings.c_iflag |= IXON;
  ::tcsetattr(terminal, TCSANOW, &settings);
  if (::write(controller, "\x13", 1) != 1) return false;
  // The keys reach the line discipline a moment later.
  for (int i = 0; i < 200; ++i) {
    pollfd room{terminal, POLLOUT, 0};
    if (::poll(&room, 1, 0) == 0) return true;
    ::usleep(10000);
  }
  return false;
}

void PseudoTerminal::start_output() const {
  if (::write(controller, "\x11", 1) != 1) return;
}

Pipe::Pipe(bool reads_wait) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end = fds[0];
  write_end = fds[1];
  if (!reads_wait) ::fcntl(read_end, F_SETFL, O_NONBLOCK);
}

Pipe::~Pipe() {
  if (read_end >= 0) ::close(read_end);
  if (write_end >= 0) ::close(write_end);
}

void Pipe::close_read_end() {
  ::close(read_end);
  read_end = -1;
}

std::string Pipe::drain() {
  std::string out;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(read_end, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

bool path_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

void make_directory(const std::string& path) { std::filesystem::create_directories(path); }

DateTime moment(int year, int month, int day, int hour, int minute, int second, int weekday) {
  DateTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.weekday = weekday;
  return time;
}

namespace {

// The ended lines of `text` into `lines`; returns where the rest begins.
std::size_t split_ended_lines(std::string_view text, std::string_view ending, std::vector<std::string>& lines) {
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(ending, start)) != std::string_view::npos; start = end + ending.size())
    lines.emplace_back(text.substr(start, end - start));
  return start;
}

}  // namespace

std::string joined_lines(std::string_view text) {
  std::string joined;
  for (const char byte : text) {
    const bool blank = byte == ' ' || byte == '\n';
    if (!blank) joined += byte;
    else if (!joined.empty() && joined.back() != ' ') joined += ' ';
  }
  return joined;
}

namespace {

bool is_stop_time(std::string_view text) {
  static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd ";
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace

std::string without_stop_times(std::string_view text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    if (is_stop_time(line)) line.remove_prefix(20);
    out += line;
    start = end;
  }
  return out;
}

std::vector<std::string> lines_of(std::string_view text, std::string_view ending) {
  std::vector<std::string> lines;
  const std::size_t rest = split_ended_lines(text, ending, lines);
  if (rest < text.size()) lines.emplace_back(text.substr(rest));
  return lines;
}

std::vector<std::string> lines_of(std::string_view text, std::string_view ending, bool& whole) {
  std::vector<std::string> lines;
  whole = split_ended_lines(text, ending, lines) == text.size();
  return lines;
}

std::string node_list_line(const std::string& address, const std::string& sysop) {
  std::string line = address;
  line.resize(61, ' ');
  line += sysop;
  if (line.size() < 80) line.resize(80, ' ');
  return line;
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

pid_t start_process(const std::string& program, const std::map<std::string, std::string>& env,
                    const posix_spawn_file_actions_t* actions, const std::vector<std::string>& arguments) {
  std::vector<std::string> env_text;
  if (!env.count("PATH")) env_text.push_back("PATH=/usr/bin:/bin");
  for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argument_text = {program};
  argument_text.insert(argument_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argument_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

std::map<std::string, unsigned long> read_counts(const std::string& path) {
  std::map<std::string, unsigned long> counts;
  std::istringstream lines(read_file(path));
  std::string name;
  unsigned long count;
  while (lines >> name >> count) counts[name] = count;
  return counts;
}

ProcessResult run_process(const std::string& program, const std::map<std::string, std::string>& env,
                          double timeout_seconds, const std::vector<std::string>& arguments,
                          const std::string& input) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const pid_t pid = start_process(program, env, &actions, arguments);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) throw std::runtime_error("posix_spawn failed for " + program);

  ProcessResult result;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_streams = 2;
  bool killed = false;
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int wait_status = 0;
  struct rusage usage {};
  ::wait4(pid, &wait_status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
  if (killed) result.err += "\n[killed: timed out]";
  return result;
}

}  // namespace telward::support
