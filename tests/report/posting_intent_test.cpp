// The report file's protocol lines: their exact bytes, the parse that takes
// only what the composer writes, and the rule that reads them.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>
#include <string>

#include "report/incident.h"
#include "report/posting_protocol.h"
#include "support/fixtures.h"

namespace telward {
namespace {

TEST(PostingIntent, TheLinesAsWritten) {
  EXPECT_EQ(posting_intent_line({42, 1234, 7, 5678, 90, 0x0123456789ABCDEFULL, "JOHN SMITH"}),
            "@TELWARD-POSTING message=42 bytes=1234 owner=7 text=5678 length=90 digest=0123456789ABCDEF"
            " sender=4A4F484E20534D495448");
  EXPECT_EQ(owner_line({123456789, "JOHN SMITH"}), "@TELWARD-OWNER id=123456789 sender=4A4F484E20534D495448");
  // Bytes of every kind become two hex digits; the sender is cut to 31.
  EXPECT_EQ(owner_line({1, std::string("\x00\x1A\r\n\xFF", 5)}), "@TELWARD-OWNER id=1 sender=001A0D0AFF");
  const std::string longest =
      posting_intent_line({32767, UINT64_MAX, highest_mark_id, UINT64_MAX, UINT64_MAX, UINT64_MAX, std::string(40, 'A')});
  EXPECT_LE(longest.size(), protocol_line_max_size);
  EXPECT_EQ(parse_posting_intent(longest), (PostingIntent{32767, UINT64_MAX, highest_mark_id, UINT64_MAX, UINT64_MAX,
                                                          UINT64_MAX, std::string(31, 'A')}));
  EXPECT_LE(owner_line({highest_mark_id, std::string(40, 'A')}).size(), protocol_line_max_size);
}

TEST(PostingIntent, ParsesBackWhatIsWritten) {
  std::mt19937_64 random(42);
  for (int round = 0; round < 2000; ++round) {
    PostingIntent intent;
    intent.message = static_cast<int>(random() % 32767) + 1;
    intent.bytes = random() >> (random() % 64);
    intent.owner = random() % (highest_mark_id + 1);
    intent.text = random() >> (random() % 64);
    intent.length = random() >> (random() % 64);
    intent.digest = random();
    const std::size_t length = random() % 32;
    for (std::size_t i = 0; i < length; ++i) intent.sender += static_cast<char>(random() % 256);
    const std::string line = posting_intent_line(intent);
    ASSERT_TRUE(is_posting_intent_line(line));
    EXPECT_EQ(parse_posting_intent(line), intent) << line;
    const ReportOwner owner{random() % highest_mark_id + 1, intent.sender};
    EXPECT_EQ(parse_owner_line(owner_line(owner)), owner);
  }
}

TEST(PostingIntent, RefusesEveryOtherLine) {
  const std::string front = "@TELWARD-POSTING message=42 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDEF";
  const std::string good = front + " sender=4A4F";
  ASSERT_TRUE(parse_posting_intent(good));
  const std::string bad[] = {
      "",
      "@TELWARD-POSTING",
      "@TELWARD-POSTING message=42 bytes=1234 sender=4A4F",  // an older line, without the text's place
      front,
      front + " sender=4A4",   // odd digit count
      front + " sender=4a4f",  // lower case
      front + " sender=4A4G",
      "@TELWARD-POSTING message=042 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDEF sender=",
      "@TELWARD-POSTING message=0 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDEF sender=",
      "@TELWARD-POSTING message=32768 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDEF sender=",
      "@TELWARD-POSTING message=42 bytes=18446744073709551616 owner=7 text=9 length=3 digest=0123456789ABCDEF sender=",
      "@TELWARD-POSTING message=42 bytes=1234 owner=281474976710656 text=9 length=3 digest=0123456789ABCDEF sender=",
      "@TELWARD-POSTING message=42 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDE sender=",
      "@TELWARD-POSTING message=42 bytes=1234 owner=7 text=9 length=3 digest=0123456789abcdef sender=",
      good + " ",  // something after it
      good + "\r",
      " " + good,
      "@telward-posting message=42 bytes=1234 owner=7 text=9 length=3 digest=0123456789ABCDEF sender=",
  };
  for (const std::string& line : bad) EXPECT_FALSE(parse_posting_intent(line)) << line;
  // A sender of 32 bytes is more than the header's field holds.
  EXPECT_FALSE(parse_posting_intent(front + " sender=" + std::string(64, 'A')));
  EXPECT_TRUE(parse_posting_intent(front + " sender="));
  const char* const bad_owners[] = {"@TELWARD-OWNER id=0 sender=4A", "@TELWARD-OWNER id=07 sender=4A",
                                    "@TELWARD-OWNER id=7", "@TELWARD-OWNER id=7 sender=4A ",
                                    "@TELWARD-OWNER id=281474976710656 sender=4A"};
  for (const char* line : bad_owners) EXPECT_FALSE(parse_owner_line(line)) << line;
  // Whole or not, a line with the mark is the protocol's, never a report's.
  EXPECT_TRUE(is_protocol_line("@TELWARD-POSTING message=4"));
  EXPECT_TRUE(is_protocol_line("@TELWARD-OWN"));
  EXPECT_FALSE(is_protocol_line("  User      : @TELWARD-POSTING"));
}

// The rule over a report file's lines, with the base's and the marks'
// answers given: whose lines are pending, settled or a live run's.
TEST(ReportFileStateRule, EachOwnersLinesSettledByItsOwnIntentOnly) {
  const auto owner = [](std::uint64_t id, const std::string& sender) { return owner_line({id, sender}) + "\r\n"; };
  const auto intent = [](int message, std::size_t at, std::uint64_t id, const std::string& sender) {
    return posting_intent_line({message, at, id, 0, 0, 0, sender}) + "\r\n";
  };
  const std::string report = support::dos_lines(std::vector<std::string>(report_line_count, " r"));
  std::string file = support::dos_lines({"  User      : OLD ONE  ", " old"});  // behind no owner line
  file += owner(7, "JOHN") + report + owner(9, "MARY") + report;
  file += intent(4, file.size(), 7, "JOHN");
  const std::uint64_t late_at = file.size() + owner(7, "JOHN").size();
  file += owner(7, "JOHN") + " late\r\n";
  file += intent(5, file.size(), 9, "JOHN");  // not MARY's sender: settles nothing
  file += intent(6, 3, 7, "JOHN");            // not where it says it is
  support::ScratchDir dir;
  support::write_file(dir / "TELWARD.DUP", file + "\x1A junk");
  std::optional<RecordFile> opened = RecordFile::open_shared(dir.path + "/TELWARD.DUP");
  ASSERT_TRUE(opened);
  std::vector<int> asked;
  const PostingQuestions questions{[&](const PostingIntent& i) {
                                     asked.push_back(i.message);
                                     return true;
                                   },
                                   [](std::uint64_t id) { return id == 9; }};
  const std::uint64_t end = appending_place(*opened);
  EXPECT_EQ(end, file.size());
  for (const std::size_t block : {std::size_t{7}, std::size_t{64}, std::size_t{65536}}) {
    SCOPED_TRACE(block);
    asked.clear();
    const ReportFileState state = read_report_file_state(*opened, end, questions, block);
    EXPECT_EQ(asked, std::vector<int>{4}) << "only an intent of its owner, sender and place is asked about";
    ASSERT_EQ(state.owners.size(), 3u);
    EXPECT_EQ(state.owners[0].owner, 0u);
    EXPECT_EQ(state.owners[0].sender, "OLD ONE");
    EXPECT_EQ(state.owners[0].pending_lines, 2u);
    EXPECT_EQ(state.owners[1].owner, 7u);
    EXPECT_EQ(state.owners[1].settled_lines, 18u);
    EXPECT_EQ(state.owners[1].pending_lines, 1u);
    EXPECT_EQ(state.owners[1].from, late_at);
    EXPECT_FALSE(state.owners[1].live);
    EXPECT_EQ(state.owners[2].owner, 9u);
    EXPECT_EQ(state.owners[2].sender, "MARY");
    EXPECT_TRUE(state.owners[2].live);
    EXPECT_EQ(state.owners[2].pending_lines, 18u);
    EXPECT_TRUE(state.ended);

    const ReportFileState::Sums clean = state.sums(0);
    EXPECT_EQ(clean.messages, 2u);
    EXPECT_EQ(clean.reports, 0u);
    EXPECT_EQ(clean.loose_lines, 3u);
    EXPECT_EQ(clean.posted_reports, 1u);
    EXPECT_EQ(clean.live_reports, 1u);
    EXPECT_TRUE(clean.live_lines);
    const ReportFileState::Sums marys = state.sums(9);
    EXPECT_EQ(marys.messages, 3u);
    EXPECT_EQ(marys.reports, 1u);
    EXPECT_FALSE(marys.live_lines);
  }
  opened->close();
}

}  // namespace
}  // namespace telward
