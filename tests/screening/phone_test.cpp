// Phone number normalisation, the byte-removal primitive and the cleaning of
// text fields.
#include "screening/phone.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stop_capture.h"

namespace telward {
namespace {

using namespace std::string_literals;

TEST(NormalisePhone, KeepsOnlyWhatIsNotPunctuationOrPadding) {
  const struct {
    std::string stored;
    std::string expected;
  } cases[] = {
      {"(02) 555-1234", "025551234"},
      {"+1 555 0100", "+15550100"},
      {"02.555.1234", "02.555.1234"},  // dots stay
      {"02/555 1234", "02/5551234"},
      {"555-CALL", "555CALL"},
      {"555-call", "555call"},  // letters keep their case
      {"5551234"s + std::string(14, '\0'), "5551234"},
      {std::string(21, '\0'), ""},
      {" ()- ()-", ""},
      {"\0 (\0)-"s, ""},
      {"", ""},
      {"5551234\0"
       "99"s,
       "555123499"},  // not cut at the first NUL
      {"\t5551234", "\t5551234"},  // a tab is neither stripped nor trimmed
      {"5551234\t ", "5551234\t"},
      {"\0\0 (02)\0 555\0"s, "02555"},
      {"\xE1\x80-\xFF", "\xE1\x80\xFF"},  // high bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_phone(c.stored), c.expected) << c.stored;
}

TEST(CleanText, WithTheFieldSetRemovesNulsAndOuterBlanksOnly) {
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"  12 High Street "s + std::string(14, '\0'), "12 High Street"},
      {"  12\0 High\0 Street \0"s, "12 High Street"},
      {std::string(31, ' '), ""},
      {std::string(31, '\0'), ""},
      {" 123", "123"},
      {"-7", "-7"},
      {"(02) 555-1234", "(02) 555-1234"},
      {"\t x \t", "\t x \t"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.source, field_strip_set), c.expected) << c.source;
}

TEST(CleanText, LeavesItsSourceAlone) {
  const std::string source = " (02) 555-1234\0\0"s;
  const std::string copy = source;
  EXPECT_EQ(clean_text(source, phone_strip_set), "025551234");
  EXPECT_EQ(clean_text(source, phone_strip_set), "025551234");
  EXPECT_EQ(source, copy);
}

TEST(StripChars, RemovesEveryByteOfTheSetInPlace) {
  const struct {
    std::string text;
    std::string set;
    std::string kept;
  } cases[] = {
      {"(02) 555-1234", std::string(phone_strip_set), "025551234"},
      {"aXbYcXd", "XY", "abcd"},
      {"XXXX", "X", ""},
      {"abc", "", "abc"},      // an empty set keeps everything
      {"", "abc", ""},
      {"a\0b\0"s, "\0"s, "ab"},
      {"abcabc", "cba", ""},
      {"XaX", "X", "a"},
  };
  for (const auto& c : cases) {
    std::string buffer = c.text;
    const std::uint16_t count = strip_chars(buffer, c.set);
    EXPECT_EQ(buffer.size(), c.text.size()) << "the caller's length is the caller's business";
    ASSERT_LE(count, buffer.size());
    EXPECT_EQ(buffer.substr(0, count), c.kept) << c.text;
  }
}

TEST(StripChars, HandlesTheLongestTextAndRefusesLongerOnes) {
  std::string longest(32767, '-');
  longest.back() = '5';
  EXPECT_EQ(strip_chars(longest, phone_strip_set), 1);
  EXPECT_EQ(longest[0], '5');

  std::string too_long(32768, '5');
  const auto failure = testing::capture_stop([&] { strip_chars(too_long, phone_strip_set); });
  ASSERT_TRUE(failure.raised);
  EXPECT_EQ(failure.text, stop_text::out_of_string_space);
}

}  // namespace
}  // namespace telward
