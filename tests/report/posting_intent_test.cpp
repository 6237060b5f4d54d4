// The intent line of the report file: its exact bytes, and the parse that
// takes only what the composer writes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report/posting_intent.h"

namespace telward {
namespace {

TEST(PostingIntent, TheLineAsWritten) {
  EXPECT_EQ(posting_intent_line({42, 1234, "JOHN SMITH"}),
            "@TELWARD-POSTING message=42 bytes=1234 sender=4A4F484E20534D495448");
  // Bytes of every kind become two hex digits; the sender is cut to 31.
  EXPECT_EQ(posting_intent_line({1, 0, std::string("\x00\x1A\r\n\xFF", 5)}),
            "@TELWARD-POSTING message=1 bytes=0 sender=001A0D0AFF");
  const std::string longest = posting_intent_line({32767, UINT64_MAX, std::string(40, 'A')});
  EXPECT_EQ(longest.size(), posting_intent_max_size);
  EXPECT_EQ(parse_posting_intent(longest), (PostingIntent{32767, UINT64_MAX, std::string(31, 'A')}));
}

TEST(PostingIntent, ParsesBackWhatIsWritten) {
  std::mt19937 random(42);
  for (int round = 0; round < 2000; ++round) {
    PostingIntent intent;
    intent.message = static_cast<int>(random() % 32767) + 1;
    intent.bytes = (static_cast<std::uint64_t>(random()) << 32 | random()) >> (random() % 64);
    const std::size_t length = random() % 32;
    for (std::size_t i = 0; i < length; ++i) intent.sender += static_cast<char>(random() % 256);
    const std::string line = posting_intent_line(intent);
    ASSERT_TRUE(is_posting_intent_line(line));
    EXPECT_EQ(parse_posting_intent(line), intent) << line;
  }
}

TEST(PostingIntent, RefusesEveryOtherLine) {
  const std::string good = "@TELWARD-POSTING message=42 bytes=1234 sender=4A4F";
  ASSERT_TRUE(parse_posting_intent(good));
  const char* const bad[] = {
      "",
      "@TELWARD-POSTING",
      "@TELWARD-POSTING message=42 bytes=1234",
      "@TELWARD-POSTING message=42 bytes=1234 sender=4A4",      // odd digit count
      "@TELWARD-POSTING message=42 bytes=1234 sender=4a4f",     // lower case
      "@TELWARD-POSTING message=42 bytes=1234 sender=4A4G",
      "@TELWARD-POSTING message=042 bytes=1234 sender=",        // leading zero
      "@TELWARD-POSTING message=0 bytes=1234 sender=",
      "@TELWARD-POSTING message=32768 bytes=1234 sender=",
      "@TELWARD-POSTING message=-1 bytes=1234 sender=",
      "@TELWARD-POSTING message=42 bytes=01 sender=",
      "@TELWARD-POSTING message=42 bytes=18446744073709551616 sender=",  // past 64 bits
      "@TELWARD-POSTING message=42 bytes=1234 sender=4A4F ",    // something after it
      "@TELWARD-POSTING message=42  bytes=1234 sender=",
      "@TELWARD-POSTING message=42 bytes=1234 sender=4A4F\r",
      " @TELWARD-POSTING message=42 bytes=1234 sender=",
      "@telward-posting message=42 bytes=1234 sender=",
  };
  for (const char* line : bad) EXPECT_FALSE(parse_posting_intent(line)) << line;
  // A sender of 32 bytes is more than the header's field holds.
  EXPECT_FALSE(parse_posting_intent("@TELWARD-POSTING message=1 bytes=0 sender=" + std::string(64, 'A')));
  EXPECT_TRUE(parse_posting_intent("@TELWARD-POSTING message=1 bytes=0 sender="));
  // Whole or not, a line with the mark is the posting's, never a report's.
  EXPECT_TRUE(is_posting_intent_line("@TELWARD-POSTING message=4"));
  EXPECT_FALSE(is_posting_intent_line("  User      : @TELWARD-POSTING"));
}

}  // namespace
}  // namespace telward
