// Nodes of one installation under random stop signals (see chaos_nodes.h).
#include "support/chaos_nodes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "msgbase/message_base.h"
#include "run/run_program.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/user_records.h"

namespace telward::support {
namespace {

using Clock = std::chrono::steady_clock;

// The caller of run `index`: banned or clean, named for the run, so that
// every report says whose it is.
std::string caller_of(int index, bool banned) { return (banned ? "BANNED " : "CLEAN ") + std::to_string(index); }

// A node's own board directory, with `caller` online and in its user file.
std::string node_dir(const BoardFixture& board, int node, const std::string& caller, bool banned) {
  const std::string dir = board.root / ("node" + std::to_string(node));
  if (!path_exists(dir)) {
    make_directory(dir);
    for (const char* file : {"gt.cnf", "SCHEDULE.BBS", "NODELIST.BBS"})
      write_file(dir + "/" + file, read_file(board.board_dir + "/" + file));
  }
  UserRecordFields user = john_smith();
  user.name = caller;
  if (!banned) user.phone = "(02) 555-9876";
  write_user_file(dir + "/_user.ctl", {user});
  write_file(dir + "/gtuser.bbs", "1 " + caller + " 2400 ANSI Y 1 60 NSW SYDNEY\r\n");
  return dir;
}

// Waits for the process for up to `seconds`; -1 when it had not ended.
int wait_at_most(pid_t pid, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -2;
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The names on the "User" lines of the log's entries.
std::map<std::string, int> logged_callers(const std::string& log) {
  std::map<std::string, int> callers;
  for (const std::string& line : lines_of(log, "\r\n"))
    if (line.starts_with(" User      : ")) ++callers[line.substr(13)];
  return callers;
}

}  // namespace

ChaosResult run_chaos(const ChaosSettings& settings) {
  ChaosResult result;
  BoardFixture board;
  std::vector<std::string> list = {"025551234"};
  for (int i = 1; i < settings.list_lines; ++i) list.push_back("02" + std::to_string(70000000 + i));
  board.write_list(list);
  const CallerHolds holds = caller_holds(static_cast<std::uint64_t>(settings.list_lines), settings.delay_scale);

  std::mutex guard;
  std::atomic<int> next{0};
  const auto node_loop = [&](int node) {
    std::mt19937_64 random(settings.seed * 1000003 + static_cast<std::uint64_t>(node));
    for (int index = next++; index < settings.runs; index = next++) {
      const bool banned = random() % 2 == 0;
      const std::string caller = caller_of(index, banned);
      auto env = board.environment();
      env["GTPATH"] = node_dir(board, node, caller, banned);
      env["TELWARD_DELAY_SCALE"] = std::to_string(settings.delay_scale);
      const double designed = banned ? holds.banned_once : holds.clean;
      const bool stop = std::uniform_real_distribution<double>(0, 1)(random) < settings.stop_share;
      const int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
      const int signal_number = signals[random() % 4];
      const double stop_after = std::uniform_real_distribution<double>(0, designed + 0.01)(random);
      const auto start = Clock::now();
      const pid_t pid = start_process(telward_binary(), env, nullptr);
      int status = -1;
      if (stop) {
        status = wait_at_most(pid, stop_after);
        if (status == -1) ::kill(pid, signal_number);
      }
      if (status == -1) status = wait_at_most(pid, designed + 10);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      const std::lock_guard<std::mutex> lock(guard);
      ++result.runs;
      if (banned) ++result.banned;
      if (stop) ++result.stopped;
      if (status == -1) {
        ++result.hung;
        ::kill(pid, SIGKILL);
        wait_at_most(pid, 10);
      } else if (!stop) {
        result.longest_wait = std::max(result.longest_wait, took - designed);
        if (status != (banned ? 1 : 0)) result.problem += caller + " ended with " + std::to_string(status) + "; ";
      }
    }
  };
  std::vector<std::thread> nodes;
  for (int node = 0; node < settings.nodes; ++node) nodes.emplace_back(node_loop, node);
  for (std::thread& node : nodes) node.join();

  // A clean caller's run after them all posts what the stopped runs left.
  auto env = board.environment();
  env["GTPATH"] = node_dir(board, 0, "CLEAN LAST", false);
  const ProcessResult last = run_process(telward_binary(), env, 60);
  if (last.status != 0 || !last.err.empty()) result.problem += "the last run ended with " + std::to_string(last.status) + last.err;
  if (path_exists(board.report_path())) result.problem += "the report file was left; ";

  // A report is written when its log entry is (the two go together); each
  // must be in exactly one message, from its own caller.
  const std::map<std::string, int> written = logged_callers(read_file(board.log_path()));
  for (const auto& [caller, entries] : written) result.reports += entries;
  std::map<std::string, int> posted;
  const std::vector<MessageHeader> headers = read_message_control(board.control_path());
  // The new messages of each text file, in number order.
  std::map<std::string, std::vector<MessageHeader>> messages_in;
  int number = messages_before;
  for (const MessageHeader& header : headers) {
    if (header.number <= messages_before) continue;
    if (header.number != ++number) result.problem += "numbering has a gap at " + std::to_string(number) + "; ";
    messages_in[message_file_name(header.number)].push_back(header);
  }
  for (const auto& [name, messages] : messages_in) {
    std::size_t next_message = 0;
    std::string sender;
    for (const std::string& line : lines_of(read_file(board.text_path(name)), "\r\n")) {
      if (line.starts_with("\x18SOM")) {
        sender.clear();
        if (next_message < messages.size() && line == start_line(messages[next_message].number))
          sender = messages[next_message++].sender;
        continue;
      }
      if (!line.starts_with("  User      : ")) continue;
      const std::string caller = line.substr(14);
      ++posted[caller];
      if (caller != sender) ++result.misattributed;
    }
    if (next_message != messages.size()) result.problem += name + " lacks a message's text; ";
  }
  for (const auto& [caller, entries] : written) {
    const int got = posted.contains(caller) ? posted.at(caller) : 0;
    if (got < entries) result.lost += entries - got;
  }
  for (const auto& [caller, count] : posted) {
    const int entries = written.contains(caller) ? written.at(caller) : 0;
    // A report without its entry is a kill between the two writes.
    if (count > std::max(entries, 1)) result.doubled += count - std::max(entries, 1);
  }
  return result;
}

}  // namespace telward::support
