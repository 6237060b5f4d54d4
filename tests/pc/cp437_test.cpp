// Code page 437 table: every byte's character, and that none of them is a
// control code in the terminal's eyes.
#include <gtest/gtest.h>

#include <string>

#include "support/ansi_decoder.h"
#include "pc/cp437.h"

namespace telward {
namespace {

using support::utf8_to_code_points;

// The code page as sixteen rows of sixteen characters, written as text.
std::u32string expected_code_page() {
  std::string ascii;
  // The loop ends at 0x7E because position 0x7F holds a visible glyph, appended by hand after it.
  // The count is 32 + 95 + 1 + 128 = 256.
  for (int b = 0x20; b < 0x7F; ++b) ascii += static_cast<char>(b);
  const std::string text = std::string(" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼") + "►◄↕‼¶§▬↨↑↓→←∟↔▲▼" + ascii + "⌂" +
                           "ÇüéâäàåçêëèïîìÄÅ" + "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ" + "áíóúñÑªº¿⌐¬½¼¡«»" +
                           "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" + "└┴┬├─┼╞╟╚╔╩╦╠═╬╧" + "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
                           "αßΓπΣσµτΦΘΩδ∞φε∩" + "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
  return utf8_to_code_points(text);
}

TEST(Cp437Table, EveryByteIsItsCodePageCharacter) {
  const std::u32string expected = expected_code_page();
  // A wrong count must end the test here, since the loop below indexes up to expected[255].
  ASSERT_EQ(expected.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(cp437_code_point(byte), expected[b]);
    EXPECT_EQ(utf8_to_code_points(cp437_utf8(byte)), std::u32string(1, expected[b]));
  }
}

TEST(Cp437Table, NoByteBecomesAControlCode) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    SCOPED_TRACE("byte " + std::to_string(b));
    const std::string_view utf8 = cp437_utf8(byte);
    ASSERT_FALSE(utf8.empty());
    // A plain char may be signed, so a UTF-8 byte such as 0xE2 could compare as negative and fail
    // the range check without this cast.
    for (const char c : utf8) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "raw byte " << int(u);
    }
    const char32_t c = cp437_code_point(byte);
    // Code points 0x80 to 0x9F encode as two bytes that both pass the raw check above, so they
    // need this test; 0xA0, the last table entry, is allowed.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "code point " << std::uint32_t(c);
    std::string appended = "x";
    // Starting from "x" tells appending from overwriting.
    append_cp437(appended, byte);
    EXPECT_EQ(appended, "x" + std::string(utf8));
  }
}

}  // namespace
}  // namespace telward
