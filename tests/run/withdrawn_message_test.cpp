// A posting that fails half way is withdrawn whole: what the fault sweep
// relies on, shown here with failures that need no fault injector.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "reliability_support.h"
#include "report/incident.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

using namespace telward::support;

DateTime a_moment() {
  DateTime t;
  t.year = 1994;
  t.month = 3;
  t.day = 25;
  t.hour = 9;
  t.minute = 5;
  t.weekday = 5;
  return t;
}

TEST(WithdrawnMessage, AFailingPostingLeavesTheMessageBaseAsItWas) {
  const struct {
    const char* name;
    std::function<void(const BoardFixture&)> breakage;
    const char* stop;
  } cases[] = {
      {"no GTMSGS directory",
       [](const BoardFixture& b) { std::filesystem::remove_all(b.message_dir + "/GTMSGS"); }, "Path not found"},
      {"the message text file is a directory",
       [](const BoardFixture& b) {
         std::filesystem::remove(b.text_path("00001.MES"));
         make_directory(b.text_path("00001.MES"));
       },
       "Path/File access error"},
      // The report file is read before anything is written.
      {"the report file is a directory",
       [](const BoardFixture& b) {
         std::filesystem::remove(b.report_path());
         make_directory(b.report_path());
       },
       "Path/File access error"},
      {"the text file ends in a mark, the report file is missing",
       [](const BoardFixture& b) {
         write_file(b.text_path("00001.MES"), read_file(b.text_path("00001.MES")) + "\x1A");
         std::filesystem::remove(b.report_path());
       },
       "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    write_file(board.report_path(), dos_lines({"a report", "", "its end"}));
    c.breakage(board);
    const std::string control_before = read_file(board.control_path());
    const std::string report_before = read_file(board.report_path());
    const std::string text_before = read_file(board.text_path("00001.MES"));
    const auto stop = capture_stop([&] {
      post_sysop_messages(0, board.board_dir, board.message_dir, board.program_dir, [] { return a_moment(); });
    });
    ASSERT_TRUE(stop.raised);
    EXPECT_EQ(stop.text, c.stop);
    EXPECT_EQ(read_file(board.control_path()), control_before) << "a header was left";
    EXPECT_EQ(read_file(board.report_path()), report_before) << "the intent line was not withdrawn";
    // Each fails before the text file is opened: even its end-of-file mark
    // is still there.
    EXPECT_EQ(read_file(board.text_path("00001.MES")), text_before) << "the text was not withdrawn";
  }
}

// A file size limit that the message text file is already at: the intent
// line (a small file) is written, then the text cannot be, so the failure
// comes after the intent and must take it back with the text.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

TEST(WithdrawnMessage, AFailureAfterTheIntentWithdrawsTheIntentLine) {
  BoardFixture board;
  write_file(board.report_path(), dos_lines({"a report", "", "its end"}));
  const std::string long_message(4000, 'x');
  write_file(board.text_path("00001.MES"), dos_lines({"\x18SOM0", long_message, "\x18SOM1", "two", "\x18SOM2", "three"}));
  const std::string control_before = read_file(board.control_path());
  const std::string report_before = read_file(board.report_path());
  const std::string text_before = read_file(board.text_path("00001.MES"));
  CapturedStop stop;
  {
    const FileSizeLimit limit(text_before.size() + 4);
    stop = capture_stop([&] {
      post_sysop_messages(0, board.board_dir, board.message_dir, board.program_dir, [] { return a_moment(); });
    });
  }
  ASSERT_TRUE(stop.raised);
  EXPECT_EQ(stop.text, "Disk full");
  EXPECT_EQ(read_file(board.control_path()), control_before) << "a header was left";
  EXPECT_EQ(read_file(board.text_path("00001.MES")), text_before) << "the text was not withdrawn";
  EXPECT_EQ(read_file(board.report_path()), report_before) << "the intent line was not withdrawn";
}

TEST(WithdrawnMessage, AWithdrawnMessageIsPostedByTheNextRun) {
  BoardFixture board;
  std::filesystem::remove(board.text_path("00001.MES"));
  make_directory(board.text_path("00001.MES"));
  const ProcessResult stopped = run_process(telward_binary(), board.environment(), 30);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("Path/File access error in module TELWARD  at address 000D:0003"), std::string::npos)
      << stopped.err;
  EXPECT_EQ(read_message_control(board.control_path()).size(), 3u);
  ASSERT_TRUE(path_exists(board.report_path()));

  std::filesystem::remove(board.text_path("00001.MES"));
  write_file(board.text_path("00001.MES"), dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}));
  const ProcessResult next = run_process(telward_binary(), board.environment(), 30);
  EXPECT_EQ(next.status, 1) << next.err;
  const MessageBase base = read_message_base(board.message_dir);
  EXPECT_EQ(base.problem, "");
  // The stopped run's report in a message of its own, from its caller, and
  // the next run's in its own.
  ASSERT_EQ(base.headers.size(), 5u);
  EXPECT_EQ(base.headers[3].number, 4);
  EXPECT_EQ(base.headers[3].sender, "JOHN SMITH");
  EXPECT_EQ(base.bodies.at(4).size(), 18u) << "the kept report";
  EXPECT_EQ(base.bodies.at(5).size(), 18u) << "the next run's own";
}

}  // namespace
}  // namespace telward
