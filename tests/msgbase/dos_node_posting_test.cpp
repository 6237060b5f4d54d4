// Postings beside a DOS node that reads the message base as dosemu2's
// redirector lets it (support/dos_node.h): while a posting holds its locks,
// the node's reads of every older header record, and of the older messages'
// texts in the text file the posting appends to, are never refused; only
// the last record and what follows it are the posting's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "support/dos_node.h"
#include "support/fixtures.h"
#include "support/message_records.h"

namespace telward {
namespace {

// The posting of a run without reports of its own: its first message, or
// number 0 when it made none.
PostedMessage post_first_message(const std::string& board_dir, const std::string& message_dir,
                                 const std::string& program_dir, const TimeSource& now) {
  const std::vector<PostedMessage> posted = post_sysop_messages(0, board_dir, message_dir, program_dir, now);
  return posted.empty() ? PostedMessage{} : posted.front();
}

using support::DosNode;
using support::MessageBoard;
using support::dos_lines;
using support::read_file;
using support::write_file;

constexpr std::uint64_t record = message_record_size;

// The file rules with a short lock wait, for one test.
struct LockWaitInUse {
  explicit LockWaitInUse(double seconds) { use_file_rules(FileRules{DriveTable{}, seconds}); }
  ~LockWaitInUse() { use_file_rules(FileRules{}); }
  LockWaitInUse(const LockWaitInUse&) = delete;
  LockWaitInUse& operator=(const LockWaitInUse&) = delete;
};

std::string one_report(int round) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 18; ++i) lines.push_back("round " + std::to_string(round) + " line " + std::to_string(i));
  return dos_lines(lines);
}

TEST(DosNodePosting, ReadsOfOlderRecordsAndTextsAreNeverRefusedWhileAPostingHoldsItsLocks) {
  const LockWaitInUse wait(1);
  MessageBoard board;
  support::write_message_control(board.control_path(), std::vector<std::int16_t>{1, 2, 3});
  write_file(board.text_path("00001.MES"), dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}));
  DosNode headers(board.control_path());
  DosNode texts(board.text_path("00001.MES"));
  ASSERT_TRUE(headers.opened() && texts.opened());

  int probes = 0;
  int last_record_held = 0;
  int appended_region_held = 0;
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("posting " + std::to_string(round));
    write_file(board.report_path(), one_report(round));
    const std::uint64_t records_before = read_file(board.control_path()).size() / record;
    const std::uint64_t text_before = read_file(board.text_path("00001.MES")).size();
    // The clock is asked for the header's time while the posting holds its
    // locks, its text written: the node reads then.
    const TimeSource reading_clock = [&] {
      if (read_file(board.text_path("00001.MES")).size() > text_before) {
        ++probes;
        for (std::uint64_t k = 0; k + 1 < records_before; ++k)
          EXPECT_TRUE(headers.read_record(k * record, record).has_value()) << "record " << k + 1;
        EXPECT_TRUE(texts.read_record(0, text_before).has_value()) << "the older messages' texts";
        last_record_held += headers.locked_by_another((records_before - 1) * record, record);
        appended_region_held += texts.locked_by_another(text_before, 0);
      }
      return support::posting_time();
    };
    const PostedMessage posted =
        post_first_message(board.board_dir, board.message_dir, board.program_dir, reading_clock);
    EXPECT_EQ(posted.number, 3 + round);
  }
  EXPECT_EQ(probes, 5) << "the node read during every posting";
  EXPECT_EQ(headers.refused_reads() + texts.refused_reads(), 0);
  EXPECT_GT(headers.reads(), 0);
  // What the node probed was held: the probe can see the posting's locks.
  EXPECT_EQ(last_record_held, 5);
  EXPECT_EQ(appended_region_held, 5);
}

// A node's record lock on any older header record, or on an older
// message's text, leaves the posting alone; one on the last record, or on
// the end of the text file, is waited for up to the lock wait, then the
// posting stops with "Permission denied" and nothing written anywhere.
TEST(DosNodePosting, OnlyALockOnTheLastRecordOrTheTextsEndHoldsThePosting) {
  const LockWaitInUse wait(0.2);
  const struct {
    const char* name;
    bool text_file;
    std::uint64_t offset, length;
    bool posts;
  } cases[] = {
      {"record 1", false, 0, record, true},
      {"record 2", false, record, record, true},
      {"records 1 and 2", false, 0, 2 * record, true},
      {"message 1's text", true, 0, 12, true},
      {"the last record", false, 2 * record, record, false},
      {"past the end of MESSAGE.CTL", false, 3 * record, 0, false},
      {"the whole of MESSAGE.CTL", false, 0, 0, false},
      {"the text file's end", true, 20, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoard board;
    support::write_message_control(board.control_path(), std::vector<std::int16_t>{1, 2, 3});
    write_file(board.text_path("00001.MES"), dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}));
    write_file(board.report_path(), one_report(1));
    const std::string control_before = read_file(board.control_path());
    const std::string text_before = read_file(board.text_path("00001.MES"));
    DosNode node(c.text_file ? board.text_path("00001.MES") : board.control_path());
    ASSERT_TRUE(node.lock_record(c.offset, c.length));
    if (c.posts) {
      EXPECT_EQ(post_first_message(board.board_dir, board.message_dir, board.program_dir,
                                   support::posting_clock())
                    .number,
                4);
      continue;
    }
    try {
      post_first_message(board.board_dir, board.message_dir, board.program_dir, support::posting_clock());
      ADD_FAILURE() << "posted under the node's lock";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.text, "Permission denied");
      EXPECT_EQ(failure.operation, Operation::lock_records);
      EXPECT_NE(failure.note.find("TELWARD_LOCK_WAIT"), std::string::npos) << failure.note;
    }
    EXPECT_EQ(read_file(board.control_path()), control_before);
    EXPECT_EQ(read_file(board.text_path("00001.MES")), text_before);
    EXPECT_EQ(read_file(board.report_path()), one_report(1)) << "the reports kept, no intent line";
  }
}

}  // namespace
}  // namespace telward
