// The sample board's maker (samples/make_sample_board.cpp): it makes the
// folders it writes into, and a mistake in its descriptions is one line on
// standard error with status 2, before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

std::string maker() { return std::string(TELWARD_BUILD_DIR) + "/make_sample_board"; }

// A copy of the sample descriptions with users.txt or messages.txt replaced.
std::string descriptions(const ScratchDir& scratch, const std::string* users, const std::string* messages) {
  const std::string samples = scratch.path + "/samples";
  make_directory(samples);
  make_directory(samples + "/board");
  make_directory(samples + "/msgs");
  const std::string source = TELWARD_SOURCE_DIR;
  write_file(samples + "/board/users.txt", users ? *users : read_file(source + "/samples/board/users.txt"));
  write_file(samples + "/msgs/messages.txt", messages ? *messages : read_file(source + "/samples/msgs/messages.txt"));
  return samples;
}

TEST(SampleBoardMaker, MakesItsFoldersAndWritesTheBinaryFiles) {
  ScratchDir scratch;
  const std::string samples = descriptions(scratch, nullptr, nullptr);
  const std::string board = scratch.path + "/new/board-copy";  // neither folder exists
  const ProcessResult run = run_process(maker(), {}, 60, {samples, board});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string users = read_file(board + "/board/_user.ctl");
  ASSERT_EQ(users.size(), 3u * 512u);
  EXPECT_EQ(users.substr(512 * 2 + 1, 10), "JOHN SMITH");
  EXPECT_EQ(read_file(board + "/msgs/MESSAGE.CTL").size(), 3u * 128u);
  EXPECT_EQ(read_file(board + "/msgs/GTMSGS/00001.MES").substr(0, 7), "\x18SOM0\r\n");
}

TEST(SampleBoardMaker, AMistakeIsOneLineAndStatusTwoAndWritesNothing) {
  const std::string user = "name: JOHN SMITH\nphone: 025551234\n";
  const std::string message = "1|A|B|Hello| 3-01-94|10:30|3\nText\n.\n";
  const struct {
    const char* name;
    std::string users, messages;
    std::string error;  // what the one line says after "make_sample_board: "
  } cases[] = {
      {"an unknown field", user + "nmae: X\n", message,
       "users.txt line 3: unknown field \"nmae\" (the fields: name, first_on_date, first_on_time, address_line1, "
       "address_line2, phone, birthday, caller_number, max_calls)"},
      {"a line without a field", user + "JOHN\n", message, "users.txt line 3: \"JOHN\" is not a line \"field: value\""},
      {"a field twice", user + "phone: 1\n", message, "users.txt line 3: the field \"phone\" stands twice"},
      {"a caller number that is not a number", user + "caller_number: 3x\n", message,
       "users.txt line 1: caller_number \"3x\" is not a whole number from -2147483648 to 2147483647"},
      {"a header short of a field", user, "1|A|B|Hello| 3-01-94|10:30\n.\n",
       "messages.txt line 1: \"1|A|B|Hello| 3-01-94|10:30\" is not a header line "
       "number|from|to|subject|MM-DD-YY|HH:MM|weekday"},
      {"a message number out of range", user, "0|A|B|Hello| 3-01-94|10:30|3\n.\n",
       "messages.txt line 1: number \"0\" is not a whole number from 1 to 32767"},
      {"a weekday out of range", user, "1|A|B|Hello| 3-01-94|10:30|8\n.\n",
       "messages.txt line 1: weekday \"8\" is not a whole number from 1 to 7"},
      {"a message without its end line", user, "# the base\n" + message.substr(0, message.size() - 2),
       "messages.txt line 2: the message has no line \".\" after its text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string samples = descriptions(scratch, &c.users, &c.messages);
    const std::string board = scratch.path + "/board-copy";
    const ProcessResult run = run_process(maker(), {}, 60, {samples, board});
    EXPECT_EQ(run.status, 2);
    const std::string file = c.error.substr(0, c.error.find(' '));
    const std::string folder = file == "users.txt" ? "/board/" : "/msgs/";
    EXPECT_EQ(run.err, "make_sample_board: " + samples + folder + c.error + "\n");
    EXPECT_FALSE(path_exists(board));
  }
}

TEST(SampleBoardMaker, AMissingDescriptionIsOneLineAndStatusTwo) {
  ScratchDir scratch;
  const ProcessResult run = run_process(maker(), {}, 60, {scratch.path + "/none", scratch.path + "/board-copy"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "make_sample_board: cannot read " + scratch.path + "/none/board/users.txt\n");
  EXPECT_FALSE(path_exists(scratch.path + "/board-copy"));
}

}  // namespace
}  // namespace telward
