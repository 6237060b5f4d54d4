// Runs on several nodes of one board posting into one message base at the
// same moment: every message keeps its own number, header and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "report/posting_protocol.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/processes_together.h"

namespace telward {
namespace {

using support::dos_lines;
using support::MessageBoard;
using support::read_file;

constexpr int processes = 8;
constexpr int rounds = 10;

std::string caller_of(int round, int index) { return "CALLER " + std::to_string(round) + "-" + std::to_string(index); }

// Each run posts its own report, so that a text can be told from another's.
std::string report_of(const std::string& caller) {
  return dos_lines({"report of " + caller, "", "end of " + caller});
}

std::string text_file_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%05d.MES", (number + 9) / 10);
  return name;
}

TEST(ConcurrentPosting, EveryMessageKeepsItsNumberAndText) {
  MessageBoard board;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> program_dirs;
    for (int index = 0; index < processes; ++index) {
      const std::string dir = board.root / ("QWX" + std::to_string(round) + "-" + std::to_string(index));
      support::make_directory(dir);
      const std::string caller = caller_of(round, index);
      support::write_file(dir + "/TELWARD.DUP",
                          owner_line({static_cast<std::uint64_t>(round * processes + index + 1), caller}) + "\r\n" +
                              report_of(caller));
      program_dirs.push_back(dir);
    }
    const auto statuses = support::run_together(processes, [&](int index) {
      post_sysop_messages(0, board.board_dir, board.message_dir, program_dirs[index], support::posting_clock());
    });
    ASSERT_EQ(statuses, std::vector<int>(processes, 0)) << "round " << round;
  }

  // Headers: numbers 1, 2, 3, ... in record order, one per run.
  const auto headers = support::read_message_control(board.control_path());
  ASSERT_EQ(headers.size(), static_cast<std::size_t>(processes * rounds));
  std::set<std::string> senders;
  std::map<std::string, std::string> expected_texts;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    EXPECT_EQ(headers[i].number, number);
    senders.insert(headers[i].sender);
    // A message's text lies in its file in number order, right after its
    // own start line, so each start line appears exactly once.
    expected_texts[text_file_name(number)] +=
        std::string("\x18SOM") + char('0' + (number - 1) % 10) + "\r\n" + report_of(headers[i].sender);
  }
  EXPECT_EQ(senders.size(), headers.size());
  for (int round = 0; round < rounds; ++round)
    for (int index = 0; index < processes; ++index) EXPECT_TRUE(senders.count(caller_of(round, index)));

  const auto text_files = std::distance(std::filesystem::directory_iterator(board.message_dir + "/GTMSGS"),
                                        std::filesystem::directory_iterator());
  EXPECT_EQ(static_cast<std::size_t>(text_files), expected_texts.size());
  for (const auto& [file_name, text] : expected_texts) {
    SCOPED_TRACE(file_name);
    EXPECT_EQ(read_file(board.text_path(file_name)), text);
  }
}

}  // namespace
}  // namespace telward
