// Several nodes of one board sharing one installation: one program
// directory (one list, one report file), one incident log and one message
// base; each node has its own board directory with its own current caller.
// Runs overlap for real (the pauses are scaled small, not away). Checked by
// content: which report is in which message, and whose name it is under.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "reliability_support.h"
#include "run/run_program.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/user_records.h"

namespace telward {
namespace {

using namespace telward::support;
using Clock = std::chrono::steady_clock;

// Every banned caller's number stands on this many list lines.
constexpr int matching_lines = 4;

struct Installation {
  BoardFixture board;  // its program, log and message directories are shared
  std::vector<UserRecordFields> users;

  // Callers named in `banned` have the banned number, the others a clean one.
  Installation(const std::vector<std::string>& banned, const std::vector<std::string>& clean) {
    std::vector<std::string> list = {"0299990000"};
    for (int i = 0; i < matching_lines; ++i) list.push_back(i % 2 ? "025551234  " : "025551234");
    list.push_back("0288887777");
    board.write_list(list);
    for (const std::string& name : banned) {
      UserRecordFields user = john_smith();
      user.name = name;
      users.push_back(user);
    }
    for (const std::string& name : clean) {
      UserRecordFields user = john_smith();
      user.name = name;
      user.phone = "(02) 555-9876";
      users.push_back(user);
    }
  }

  // A node's own board directory, with `caller` online.
  std::string node_dir(int node, const std::string& caller) const {
    const std::string dir = board.root / ("node" + std::to_string(node));
    if (!path_exists(dir)) {
      make_directory(dir);
      for (const char* file : {"gt.cnf", "SCHEDULE.BBS", "NODELIST.BBS"})
        write_file(dir + "/" + file, read_file(board.board_dir + "/" + file));
      write_user_file(dir + "/_user.ctl", users);
    }
    write_file(dir + "/gtuser.bbs", "1 " + caller + " 2400 ANSI Y 1 60 NSW SYDNEY\r\n");
    return dir;
  }

  ProcessResult run(int node, const std::string& caller, const char* delay_scale) const {
    auto env = board.environment();
    env["GTPATH"] = node_dir(node, caller);
    env["TELWARD_DELAY_SCALE"] = delay_scale;
    return run_process(telward_binary(), env, 60);
  }
};

// The callers whose reports each message holds, one name per report, read
// from each report's own "User" line; a problem for a text that is not whole
// reports.
struct Posted {
  std::string sender;
  std::vector<std::string> report_callers;
};

std::vector<Posted> posted_messages(const std::string& message_dir, std::vector<std::string>& problems) {
  const MessageBase base = read_message_base(message_dir);
  if (!base.problem.empty()) problems.push_back("message base: " + base.problem);
  std::vector<Posted> posted;
  for (std::size_t i = 0; i < base.headers.size(); ++i) {
    const MessageHeader& header = base.headers[i];
    if (header.number != static_cast<int>(i + 1)) problems.push_back("numbering has a gap at " + std::to_string(i + 1));
    if (header.number <= messages_before) continue;
    const auto body = base.bodies.find(header.number);
    if (body == base.bodies.end() || body->second.empty() || body->second.size() % report_lines != 0) {
      problems.push_back("message " + std::to_string(header.number) + " is not whole reports");
      continue;
    }
    Posted message{header.sender, {}};
    for (std::size_t r = 0; r < body->second.size(); r += report_lines) {
      const std::string& user_line = body->second[r + 8];
      if (!user_line.starts_with("  User      : ") || body->second[r].find('\xC4') == std::string::npos)
        problems.push_back("message " + std::to_string(header.number) + " holds a cut report");
      message.report_callers.push_back(user_line.substr(14));
    }
    posted.push_back(message);
  }
  return posted;
}

// Every banned caller's reports in one message of their own, under their
// own name, and nothing from a clean caller.
void expect_posted_by_their_callers(const std::vector<Posted>& posted, const std::vector<std::string>& banned) {
  std::map<std::string, int> messages_of;
  for (const Posted& message : posted) {
    ++messages_of[message.sender];
    EXPECT_EQ(message.report_callers.size(), static_cast<std::size_t>(matching_lines)) << message.sender;
    for (const std::string& caller : message.report_callers)
      EXPECT_EQ(caller, message.sender) << "a report under another caller's name";
  }
  EXPECT_EQ(posted.size(), banned.size());
  for (const std::string& caller : banned) EXPECT_EQ(messages_of[caller], 1) << caller;
}

// The log: its header once at the top, then whole entries, each caller's
// entries as many as its matching lines.
void expect_whole_log(const std::string& log_path, const std::vector<std::string>& banned) {
  bool whole = false;
  const std::vector<std::string> log = lines_of(read_file(log_path), "\r\n", whole);
  EXPECT_TRUE(whole);
  ASSERT_GE(log.size(), log_header_lines);
  EXPECT_NE(log[1].find(" TELWARD v"), std::string::npos);
  ASSERT_EQ((log.size() - log_header_lines) % log_entry_lines, 0u);
  std::map<std::string, int> entries_of;
  for (std::size_t e = log_header_lines; e < log.size(); e += log_entry_lines) {
    // An entry: blank, date line, underline, blank, seven caller lines,
    // the banned number, blank, rule.
    EXPECT_EQ(log[e], "");
    EXPECT_TRUE(log[e + 1].find(" At ") != std::string::npos) << log[e + 1];
    EXPECT_TRUE(log[e + 4].starts_with(" User      : ")) << log[e + 4];
    EXPECT_TRUE(log[e + 10].starts_with(" Phone No  : ")) << log[e + 10];
    EXPECT_TRUE(log[e + 11].starts_with(" BANNED No : ")) << log[e + 11];
    EXPECT_EQ(log[e + 13], " " + std::string(78, '\xC4'));
    ++entries_of[log[e + 4].substr(13)];
  }
  EXPECT_EQ(entries_of.size(), banned.size());
  for (const std::string& caller : banned) EXPECT_EQ(entries_of[caller], matching_lines) << caller;
}

TEST(SharedInstallation, ACleanCallerDuringABannedScreeningPostsNothing) {
  const Installation node_pair({"JOHN SMITH"}, {"MARY JONES"});
  ProcessResult banned_run, clean_run;
  Clock::time_point banned_end, clean_start, clean_end;
  std::thread banned([&] {
    banned_run = node_pair.run(0, "JOHN SMITH", "0.02");
    banned_end = Clock::now();
  });
  // The clean run starts once the banned run has written its first report.
  for (int i = 0; i < 2000 && !path_exists(node_pair.board.report_path()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  clean_start = Clock::now();
  clean_run = node_pair.run(1, "MARY JONES", "0");
  clean_end = Clock::now();
  banned.join();

  EXPECT_EQ(banned_run.status, 1) << banned_run.err;
  EXPECT_EQ(clean_run.status, 0) << clean_run.err;
  // A real overlap, and the clean run did not wait for the banned one.
  EXPECT_LT(clean_end, banned_end);
  EXPECT_GT(clean_start.time_since_epoch().count(), 0);
  std::vector<std::string> problems;
  const std::vector<Posted> posted = posted_messages(node_pair.board.message_dir, problems);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  expect_posted_by_their_callers(posted, {"JOHN SMITH"});
  expect_whole_log(node_pair.board.log_path(), {"JOHN SMITH"});
  EXPECT_FALSE(path_exists(node_pair.board.report_path()));
}

TEST(SharedInstallation, TwoBannedCallersAtOncePostTheirOwnReports) {
  const std::vector<std::string> banned = {"JOHN SMITH", "PETER BROWN"};
  const Installation nodes(banned, {});
  std::vector<ProcessResult> runs(2);
  std::vector<std::thread> threads;
  for (int node = 0; node < 2; ++node)
    threads.emplace_back([&, node] { runs[node] = nodes.run(node, banned[node], "0.01"); });
  for (auto& thread : threads) thread.join();
  for (const ProcessResult& run : runs) EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> problems;
  const std::vector<Posted> posted = posted_messages(nodes.board.message_dir, problems);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  expect_posted_by_their_callers(posted, banned);
  expect_whole_log(nodes.board.log_path(), banned);
  EXPECT_FALSE(path_exists(nodes.board.report_path()));
}

TEST(SharedInstallation, FourNodesOfMixedCallersForSeveralRounds) {
  constexpr int nodes = 4;
  constexpr int rounds = 6;
  // In each round a different mix: node n's caller is banned when
  // (n + round) % 3 != 0.
  std::vector<std::string> banned, clean;
  std::vector<std::vector<std::string>> caller_of(rounds, std::vector<std::string>(nodes));
  for (int round = 0; round < rounds; ++round) {
    for (int node = 0; node < nodes; ++node) {
      const bool is_banned = (node + round) % 3 != 0;
      caller_of[round][node] = (is_banned ? "BANNED " : "CLEAN ") + std::to_string(round) + "-" + std::to_string(node);
      (is_banned ? banned : clean).push_back(caller_of[round][node]);
    }
  }
  const Installation installation(banned, clean);
  for (int round = 0; round < rounds; ++round) {
    std::vector<ProcessResult> runs(nodes);
    std::vector<std::thread> threads;
    for (int node = 0; node < nodes; ++node) {
      threads.emplace_back([&, node, round] {
        // Staggered starts, so that screenings, postings and ends overlap in
        // every order.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * ((node + round) % nodes)));
        runs[node] = installation.run(node, caller_of[round][node], "0.005");
      });
    }
    for (auto& thread : threads) thread.join();
    for (int node = 0; node < nodes; ++node) {
      const bool is_banned = caller_of[round][node].starts_with("BANNED");
      EXPECT_EQ(runs[node].status, is_banned ? 1 : 0) << caller_of[round][node] << ": " << runs[node].err;
      EXPECT_EQ(runs[node].err, "") << caller_of[round][node];
    }
  }
  // One later clean run finds nothing left to post.
  const ProcessResult later = installation.run(0, clean.front(), "0");
  EXPECT_EQ(later.status, 0) << later.err;

  std::vector<std::string> problems;
  const std::vector<Posted> posted = posted_messages(installation.board.message_dir, problems);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  expect_posted_by_their_callers(posted, banned);
  expect_whole_log(installation.board.log_path(), banned);
  EXPECT_FALSE(path_exists(installation.board.report_path()));
}

// ---- No banned caller waits on another node's screening --------------------

// A list whose first line is the banned number, then lines that match no
// one: a run that matched holds no lock through the pauses of the rest.
constexpr int list_length = 20;
constexpr double node_scale = 0.05;

struct NodeRun {
  pid_t pid = -1;
  Clock::time_point start;
  double seconds = -1;
  int status = -1;
};

NodeRun start_node(const Installation& installation, int node, const std::string& caller) {
  auto env = installation.board.environment();
  env["GTPATH"] = installation.node_dir(node, caller);
  env["TELWARD_DELAY_SCALE"] = std::to_string(node_scale);
  NodeRun run;
  run.start = Clock::now();
  run.pid = start_process(telward_binary(), env, nullptr);
  return run;
}

void wait_node(NodeRun& run) {
  int wait_status = 0;
  while (::waitpid(run.pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Waits until the report file holds `reports` whole reports (each behind
// its owner line), written by the runs so far.
bool reports_written(const Installation& installation, std::size_t reports) {
  for (int i = 0; i < 5000; ++i) {
    std::string problem;
    const std::vector<std::string> lines =
        without_intent_lines(lines_of(read_file(installation.board.report_path()), "\r\n"), problem);
    if (lines.size() >= reports * report_lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

enum class FirstRun { matched_on_line_one, frozen, killed_after_its_report };

TEST(SharedInstallation, NoBannedCallerWaitsForAnotherNodeAndEachMessageIsItsCallers) {
  const struct {
    const char* name;
    int nodes;
    FirstRun first;
  } cases[] = {
      {"2 nodes: a second banned caller beside a first whose match is on line 1", 2, FirstRun::matched_on_line_one},
      {"8 nodes: banned callers beside a first whose match is on line 1", 8, FirstRun::matched_on_line_one},
      {"2 nodes: a frozen run", 2, FirstRun::frozen},
      {"8 nodes: a frozen run", 8, FirstRun::frozen},
      {"2 nodes: a run killed after its report, then a clean caller", 2, FirstRun::killed_after_its_report},
      {"8 nodes: a run killed after its report, then a clean caller and banned ones", 8,
       FirstRun::killed_after_its_report},
  };
  // Each banned caller's run ends within its own designed time and 1 s.
  const double bound = caller_holds(list_length, node_scale).banned_once + 1.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> banned, clean;
    for (int node = 0; node < c.nodes; ++node) banned.push_back("BANNED " + std::to_string(node));
    if (c.first == FirstRun::killed_after_its_report) {
      clean.push_back("CLEAN 1");
      banned[1] = "";
    }
    std::vector<std::string> banned_names;
    for (const std::string& name : banned)
      if (!name.empty()) banned_names.push_back(name);
    const Installation installation(banned_names, clean);
    std::vector<std::string> list = {"025551234"};
    for (int i = 1; i < list_length; ++i) list.push_back("02" + std::to_string(70000000 + i));
    installation.board.write_list(list);

    std::vector<NodeRun> runs(static_cast<std::size_t>(c.nodes));
    runs[0] = start_node(installation, 0, banned[0]);
    ASSERT_TRUE(reports_written(installation, 1)) << "the first run wrote no report";
    if (c.first == FirstRun::frozen) ::kill(runs[0].pid, SIGSTOP);
    if (c.first == FirstRun::killed_after_its_report) {
      ::kill(runs[0].pid, SIGKILL);
      wait_node(runs[0]);
    }
    for (int node = 1; node < c.nodes; ++node)
      runs[static_cast<std::size_t>(node)] =
          start_node(installation, node, banned[static_cast<std::size_t>(node)].empty() ? clean[0] : banned[static_cast<std::size_t>(node)]);
    for (int node = 1; node < c.nodes; ++node) wait_node(runs[static_cast<std::size_t>(node)]);
    if (c.first == FirstRun::frozen) {
      // The others are done, the frozen run's reports untouched: it posts
      // them itself once it goes on.
      ::kill(runs[0].pid, SIGCONT);
    }
    if (c.first != FirstRun::killed_after_its_report) wait_node(runs[0]);

    double longest = 0;
    for (int node = 1; node < c.nodes; ++node)
      if (!banned[static_cast<std::size_t>(node)].empty())
        longest = std::max(longest, runs[static_cast<std::size_t>(node)].seconds);
    std::printf("%-80s longest banned run %.3f s, designed %.3f s\n", c.name, longest, bound - 1.0);
    for (int node = 1; node < c.nodes; ++node) {
      const NodeRun& run = runs[static_cast<std::size_t>(node)];
      const bool is_banned = !banned[static_cast<std::size_t>(node)].empty();
      EXPECT_EQ(run.status, is_banned ? 1 : 0) << "node " << node;
      if (is_banned) {
        EXPECT_LE(run.seconds, bound) << "node " << node << " waited";
      }
    }
    if (c.first == FirstRun::killed_after_its_report) {
      EXPECT_EQ(runs[0].status, 128 + SIGKILL);
    } else {
      EXPECT_EQ(runs[0].status, 1);
    }
    // Every banned caller's report in a message of its own, from that
    // caller; the killed run's too, never under the clean caller's name.
    std::vector<std::string> problems;
    const std::vector<Posted> posted = posted_messages(installation.board.message_dir, problems);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    std::map<std::string, int> messages_of;
    for (const Posted& message : posted) {
      ++messages_of[message.sender];
      EXPECT_EQ(message.report_callers, std::vector<std::string>{message.sender}) << "a report under another name";
    }
    EXPECT_EQ(posted.size(), banned_names.size());
    for (const std::string& caller : banned_names) EXPECT_EQ(messages_of[caller], 1) << caller;
    for (const std::string& caller : clean) EXPECT_EQ(messages_of.count(caller), 0u) << caller;
    EXPECT_FALSE(path_exists(installation.board.report_path()));
  }
}

}  // namespace
}  // namespace telward
