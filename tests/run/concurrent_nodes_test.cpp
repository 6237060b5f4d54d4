// Eight nodes of one board screening banned callers at the same moment, 50
// times over: each node's run has its own program directory (list, report
// file) and board directory (its current caller), and all share the board's
// message base and incident log. Every run posts its own message: 400
// headers with 400 distinct numbers, 400 texts, none lost or interleaved.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/user_records.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr int nodes = 8;
constexpr int rounds = 50;

std::string caller_of(int node, int round) { return "NODE" + std::to_string(node) + " ROUND" + std::to_string(round); }

struct Node {
  std::string program_dir;
  std::string board_dir;
};

TEST(ConcurrentNodes, EightNodesPostingTogetherLoseNoMessage) {
  BoardFixture board;  // its log and message directories are everyone's
  const std::size_t headers_before = read_message_control(board.control_path()).size();
  std::vector<Node> node_dirs;
  for (int node = 0; node < nodes; ++node) {
    Node n{board.root / ("node" + std::to_string(node) + "/program"), board.root / ("node" + std::to_string(node) + "/board")};
    make_directory(n.program_dir);
    make_directory(n.board_dir);
    for (const char* file : {"gt.cnf", "SCHEDULE.BBS", "NODELIST.BBS"})
      write_file(n.board_dir + "/" + file, read_file(board.board_dir + "/" + file));
    std::vector<UserRecordFields> users;
    for (int round = 0; round < rounds; ++round) {
      UserRecordFields user = john_smith();
      user.name = caller_of(node, round);
      users.push_back(user);
    }
    write_user_file(n.board_dir + "/_user.ctl", users);
    write_file(n.program_dir + "/TELWARD.FON", dos_lines({"0299990000", "025551234"}));
    node_dirs.push_back(n);
  }

  for (int round = 0; round < rounds; ++round) {
    for (int node = 0; node < nodes; ++node)
      write_file(node_dirs[node].board_dir + "/gtuser.bbs",
                 "1 " + caller_of(node, round) + " 2400 ANSI Y 1 60 NSW SYDNEY\r\n");
    std::vector<ProcessResult> runs(nodes);
    std::vector<std::thread> threads;
    for (int node = 0; node < nodes; ++node) {
      threads.emplace_back([&, node] {
        auto env = board.environment();
        env["QWXPATH"] = node_dirs[node].program_dir;
        env["GTPATH"] = node_dirs[node].board_dir;
        runs[node] = run_process(telward_binary(), env, 30);
      });
    }
    for (auto& thread : threads) thread.join();
    for (int node = 0; node < nodes; ++node) {
      ASSERT_EQ(runs[node].status, 1) << caller_of(node, round) << ": " << runs[node].err;
      ASSERT_EQ(runs[node].err, "") << caller_of(node, round);
      ASSERT_FALSE(path_exists(node_dirs[node].program_dir + "/TELWARD.DUP")) << caller_of(node, round);
    }
  }

  // The message base: the numbers run on without a gap, each text is in its
  // file after its own start line, and each is the report of its sender.
  const MessageBase base = read_message_base(board.message_dir);
  EXPECT_EQ(base.problem, "");
  ASSERT_EQ(base.headers.size(), headers_before + nodes * rounds);
  std::set<std::string> senders;
  for (std::size_t i = headers_before; i < base.headers.size(); ++i) {
    const MessageHeader& header = base.headers[i];
    senders.insert(header.sender);
    const auto body = base.bodies.find(header.number);
    ASSERT_NE(body, base.bodies.end()) << "message " << header.number;
    ASSERT_EQ(body->second.size(), 18u) << "message " << header.number;
    EXPECT_EQ(body->second[8], "  User      : " + header.sender) << "message " << header.number;
    EXPECT_EQ(body->second[14], "  Phone No  : 025551234") << "message " << header.number;
  }
  EXPECT_EQ(senders.size(), static_cast<std::size_t>(nodes * rounds));
  for (int node = 0; node < nodes; ++node)
    for (int round = 0; round < rounds; ++round) EXPECT_TRUE(senders.count(caller_of(node, round)));

  // The shared log: each entry is written whole under the log's lock, so
  // the entries of runs at the same moment never interleave; the header is
  // written once and every caller's entry is there.
  bool whole = false;
  const std::vector<std::string> log = lines_of(read_file(board.log_path()), "\r\n", whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(log.size(), 2u + nodes * rounds * 14u);
  std::map<std::string, int> user_lines;
  int header_lines = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const std::string& line = log[i];
    if (line.starts_with(" User      : ")) {
      ++user_lines[line.substr(13)];
      EXPECT_EQ((i - 2) % 14, 4u) << "an entry cut by another: " << line;
    }
    if (line.find(" TELWARD v") != std::string::npos) ++header_lines;
  }
  EXPECT_EQ(header_lines, 1);
  EXPECT_EQ(user_lines.size(), static_cast<std::size_t>(nodes * rounds));
  for (const auto& [name, count] : user_lines) EXPECT_EQ(count, 1) << name;
}

}  // namespace
}  // namespace telward
