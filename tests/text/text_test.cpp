// The shared text helpers: phone number normalisation, the byte-removal
// primitive, the cleaning of text fields, centring and two digits.
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stop_capture.h"

namespace telward {
namespace {

using namespace std::string_literals;

// The s suffix on a case keeps its embedded NULs; a plain literal would end at the first one.
// Blanks go wherever they stand, but a tab is kept even at the ends, so "5551234\t " loses only
// its last byte.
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

// NULs have to go before the ends are trimmed. In the first case 14 NULs follow the last blank,
// and trimming first would stop at them and leave "12 High Street " with its blank. Brackets,
// hyphens and inner blanks stay, unlike with the phone set.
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
  // strip_chars edits its buffer in place, so this holds clean_text to working on bytes of its
  // own.
  EXPECT_EQ(source, copy);
}

// Only the space counts as a blank: a tab or NUL at an end stops the trimming and shields the
// blanks inside it.
TEST(TrimBlanks, TakesOnlyBlanksFromTheEnds) {
  const struct {
    std::string text;
    std::string both;
    std::string trailing;
  } cases[] = {
      {"  a b  ", "a b", "  a b"},
      {"a", "a", "a"},
      {"    ", "", ""},
      {"", "", ""},
      {"\t a \t", "\t a \t", "\t a \t"},
      {" \0 "s, "\0"s, " \0"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_blanks(c.text), c.both) << c.text;
    EXPECT_EQ(trim_trailing_blanks(c.text), c.trailing) << c.text;
  }
}

// The kept bytes move to the front in their order and the count of them is returned, while the
// string keeps its size. "aXbYcXd" without "XY" gives 4, with "abcd" in the first four of its 7
// bytes.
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
    // substr clamps a count that is too large, so without this check such a count could still pass
    // the comparison below.
    ASSERT_LE(count, buffer.size());
    EXPECT_EQ(buffer.substr(0, count), c.kept) << c.text;
  }
}

TEST(StripChars, HandlesTheLongestTextAndRefusesLongerOnes) {
  std::string longest(32767, '-');
  // The one byte to keep stands last, so the whole text must be scanned and the byte moved from
  // index 32766 to 0.
  longest.back() = '5';
  EXPECT_EQ(strip_chars(longest, phone_strip_set), 1);
  EXPECT_EQ(longest[0], '5');

  // One byte over the limit, with nothing to strip, so the length before stripping is what counts.
  std::string too_long(32768, '5');
  const auto failure = support::capture_stop([&] { strip_chars(too_long, phone_strip_set); });
  ASSERT_TRUE(failure.raised);
  EXPECT_EQ(failure.text, stop_text::out_of_string_space);
}

// The left side gets half the surplus, rounded down: 79 - 30 = 49 gives 24 blanks before and 25
// after. A text that is too long keeps its first bytes, and a width of zero or less gives an empty
// result.
TEST(CentreText, PadsAnOddSurplusOnTheRightAndCutsLongTexts) {
  const std::string thirty(30, 'x');
  const std::string seventy_nine(79, 'y');
  const std::string eighty_five = std::string(79, 'z') + "123456";
  struct {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {thirty, 79, std::string(24, ' ') + thirty + std::string(25, ' ')},
      {"", 79, std::string(79, ' ')},
      {seventy_nine, 79, seventy_nine},
      {eighty_five, 79, std::string(79, 'z')},
      {"ab", 6, "  ab  "},
      {"\xE1\xCD", 3, "\xE1\xCD "},  // bytes are kept as they are
      {"abc", 0, ""},
      {"abc", -3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(centre_text(c.text, c.width), c.expected) << c.text.size() << " in " << c.width;
}

TEST(TwoDigits, KeepsTheLeadingZeroAndOnlyTheLastTwoDigits) {
  const struct {
    int value;
    std::string expected;
  } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {59, "59"}, {99, "99"}, {100, "00"}, {1994, "94"}, {2007, "07"}};
  for (const auto& c : cases) {
    EXPECT_EQ(two_digits(c.value), c.expected) << c.value;
    // The third byte is a guard: 7 must leave "07x", so neither a terminator nor a third digit may
    // be written.
    char text[3] = {'x', 'x', 'x'};
    put_two_digits(text, c.value);
    EXPECT_EQ(std::string(text, 3), c.expected + "x") << c.value << ": two bytes written, no more";
  }
}

}  // namespace
}  // namespace telward
