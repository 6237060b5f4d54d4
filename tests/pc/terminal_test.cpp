// The terminal renderer: what a frame sends, checked byte for byte for small
// changes and through a terminal model for whole screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/ansi_decoder.h"
#include "pc/cp437.h"
#include "pc/terminal.h"

namespace telward {
namespace {

using support::DecodedTerminal;
using support::decoded_cell;
using support::feed;

// DOS colour order to ANSI colour order, written out here on its own.
constexpr int dos_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a terminal type shows an attribute's foreground: the bright ANSI
// colours with 16 or more, the eight in bold with 8, no colour but bold
// with fewer.
int expected_foreground(std::uint8_t attribute, const TerminalCapabilities& type = assumed_terminal) {
  // The -1 stands for a cell drawn without any colour parameter, which is what the model has to
  // report for a type with fewer than 8 colours.
  if (type.colours < 8) return -1;
  // The low three bits pick the colour and bit 3 adds 8 for the bright half. Attribute 0x1E gives
  // dos_to_ansi[6] + 8 = 11 with 16 colours but 3 with 8, where expected_bold carries the
  // brightness instead.
  return dos_to_ansi[attribute & 7] + (type.colours >= 16 ? (attribute & 8) : 0);
}
// Only bits 4 to 6 are the background; bit 7 is blink and has to be masked off. Attribute 0x9E
// gives (9 & 7) = 1, so ANSI 4, the same as 0x1E.
int expected_background(std::uint8_t attribute, const TerminalCapabilities& type = assumed_terminal) {
  return type.colours < 8 ? -1 : dos_to_ansi[(attribute >> 4) & 7];
}
// With 16 or more colours brightness is already in the foreground number, so bold must then stay
// off; a type without colours still shows it as bold.
bool expected_bold(std::uint8_t attribute, const TerminalCapabilities& type) {
  return type.colours < 16 && type.bold && (attribute & 8) != 0;
}

// Every cell of the terminal model shows the screen's character and colours
// as a terminal of `type` can.
void expect_terminal_shows(const DecodedTerminal& t, const ScreenSnapshot& s,
                           const TerminalCapabilities& type = assumed_terminal) {
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(t.errors.empty()) << t.errors.front();
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const Cell cell = s.cells[cell_index(row, column)];
      const support::DecodedCell& shown = decoded_cell(t, row, column);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      // ASSERT leaves this helper at the first wrong cell, which keeps one bad frame from
      // reporting every later cell too. It does not end the calling test.
      ASSERT_EQ(shown.character, cp437_code_point(cell.character));
      ASSERT_EQ(shown.foreground, expected_foreground(cell.attribute, type));
      ASSERT_EQ(shown.background, expected_background(cell.attribute, type));
      ASSERT_EQ(shown.bold, expected_bold(cell.attribute, type));
      ASSERT_EQ(shown.blink, type.blink && (cell.attribute & 0x80) != 0);
    }
  }
  // A type that cannot show or hide its cursor is sent no visibility sequence, so neither
  // visibility nor position is compared.
  if (!type.cursor_visibility) return;
  EXPECT_EQ(t.cursor_visible, s.cursor_visible);
  // A hidden cursor may rest wherever the last cell was printed, so its position counts only while
  // it is visible.
  if (s.cursor_visible) {
    // A cursor off the screen shows in the nearest cell.
    EXPECT_EQ(t.row, std::clamp(s.cursor_row, 1, screen_rows));
    EXPECT_EQ(t.column, std::clamp(s.cursor_column, 1, screen_columns));
  }
}

// A terminal that has been entered and shown one frame of `screen`.
struct DrawnTerminal {
  // The shadow is what the renderer believes the terminal shows, the model is what the sent bytes
  // made of it. Both must see the same stream: bytes rendered against the shadow but not fed to
  // the model make the two drift apart.
  TerminalShadow shadow;
  DecodedTerminal model;
  explicit DrawnTerminal(Screen& screen, const TerminalCapabilities& type = assumed_terminal) {
    // The type has to be set before anything is appended, because entering and rendering both
    // choose their sequences by it.
    shadow.capabilities = type;
    std::string out;
    // Taking the snapshot also clears the screen's row marks, so a later frame() carries only what
    // was written after this point.
    const ScreenSnapshot first = screen.take_snapshot();
    append_terminal_enter(out, shadow, first.cursor_visible);
    render_frame(shadow, first, out);
    feed(model, out);
  }
  // Sends one frame to the model and returns its bytes for an exact comparison. Each call takes
  // the row marks, so a second call without writes in between should return an empty string.
  std::string frame(Screen& screen) {
    std::string out;
    render_frame(shadow, screen.take_snapshot(), out);
    feed(model, out);
    return out;
  }
};

TEST(TerminalRenderer, FirstFrameShowsEveryByteAndAttribute) {
  // Cell k holds byte k % 256 in attribute (k * 7) % 256: all 256 bytes and
  // all 256 attributes, in changing neighbours.
  Screen screen;
  // Since 7 and 256 share no factor, k * 7 % 256 takes all 256 values in any 256 cells running.
  // Cell 0 is row 1, column 1; cell 80 is row 2, column 1 with byte 80 and attribute 560 % 256 =
  // 48.
  for (int k = 0; k < screen_rows * screen_columns; ++k)
    ScreenWrite(screen).put(k / screen_columns + 1, k % screen_columns + 1,
               Cell{static_cast<std::uint8_t>(k % 256), static_cast<std::uint8_t>((k * 7) % 256)});
  ScreenWrite(screen).set_cursor(12, 34);
  // Peeking leaves the row marks for the snapshot that DrawnTerminal takes.
  const ScreenSnapshot expected = screen.peek_snapshot();
  DrawnTerminal terminal(screen);
  EXPECT_TRUE(terminal.model.alternate);
  expect_terminal_shows(terminal.model, expected);
  // The count catches what comparing cells cannot: a cell printed twice would still look right.
  EXPECT_EQ(terminal.model.printed, screen_rows * screen_columns);
}

TEST(TerminalRenderer, FrameOfAllCellBytesHoldsNoControlByteButItsOwnSequences) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  // Byte 255 lands in row 4, column 16, so the bytes fill the first three rows and part of the
  // fourth.
  for (int b = 0; b < 256; ++b) ScreenWrite(screen).put(1 + b / 80, 1 + b % 80, Cell{static_cast<std::uint8_t>(b), 0x07});
  std::string out;
  TerminalShadow shadow;
  render_frame(shadow, screen.take_snapshot(), out);
  // Every byte below 0x20 is an ESC that opens a CSI sequence of ours:
  // ESC [ parameters (digits, ';', '?') and one final letter.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    // DEL is checked along with the bytes below 0x20. Bytes of 0x80 and up pass, being parts of
    // UTF-8 characters.
    if (b >= 0x20 && b != 0x7F) continue;
    ASSERT_EQ(b, 0x1B) << "control byte " << int(b) << " at " << i;
    ASSERT_LT(i + 1, out.size());
    ASSERT_EQ(out[i + 1], '[');
    std::size_t end = i + 2;
    while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';' || out[end] == '?'))
      ++end;
    ASSERT_LT(end, out.size());
    // These finals are cursor moves (H), colours (m), modes set and reset (h, l) and erasing (J);
    // any other letter would be a sequence the renderer is not expected to send.
    ASSERT_NE(std::string("HmhlJ").find(out[end]), std::string::npos) << "final " << out[end];
    // The loop's own increment then steps past the final letter, so parameters and finals are not
    // looked at as cell text.
    i = end;
  }
  DecodedTerminal model;
  feed(model, out);
  expect_terminal_shows(model, screen.peek_snapshot());
}

// The change is made on a screen of blanks in 0x07 with a hidden cursor, which the terminal
// already shows. The expected bytes therefore start from colour 0x07 and name it only when it is
// left.
struct DiffCase {
  const char* name;
  void (*change)(Screen&);
  std::string expected;  // exactly what the frame sends
};

void one_cell_same_colour(Screen& s) { ScreenWrite(s).put(5, 10, Cell{'X', 0x07}); }
// Foreground 14 is bright yellow (93) and background 1 is blue (44). Both differ from 0x07, so
// both are sent.
void one_cell_new_colour(Screen& s) { ScreenWrite(s).put(5, 10, Cell{'X', 0x1E}); }
void colour_only(Screen& s) { ScreenWrite(s).put(5, 10, Cell{0x20, 0x0F}); }
void blink_only(Screen& s) { ScreenWrite(s).put(5, 10, Cell{0x20, 0x87}); }
// Columns 11 and 12 hold unchanged blanks in the same colour. Printing them again costs two bytes,
// while the move ESC [5;13H would cost seven.
void two_cells_close(Screen& s) {
  ScreenWrite(s).put(5, 10, Cell{'X', 0x07});
  ScreenWrite(s).put(5, 13, Cell{'Y', 0x07});
}
// Here the gap is 19 cells against a move of seven bytes, so the cursor moves.
void two_cells_far(Screen& s) {
  ScreenWrite(s).put(5, 10, Cell{'X', 0x07});
  ScreenWrite(s).put(5, 30, Cell{'Y', 0x07});
}
// The cell between is in 0x07. Printing it would need a colour change there and another back, so
// even a gap of one cell is moved over.
void gap_in_other_colour(Screen& s) {
  ScreenWrite(s).put(5, 10, Cell{'X', 0x02});
  ScreenWrite(s).put(5, 12, Cell{'Y', 0x02});
}
// After a character in the last column terminals differ on where the cursor stands, because the
// wrap may be put off. The next row must therefore get a move of its own.
void last_column_then_next_row(Screen& s) {
  ScreenWrite(s).put(5, 80, Cell{'X', 0x07});
  ScreenWrite(s).put(6, 1, Cell{'Y', 0x07});
}
// Byte 0x1B in a cell is the CP437 left arrow. It has to go out as U+2190 in UTF-8 (E2 86 90),
// since the raw byte would start an escape sequence.
void control_byte(Screen& s) { ScreenWrite(s).put(2, 2, Cell{0x1B, 0x07}); }
void rewritten_unchanged(Screen& s) { ScreenWrite(s).put_text(3, 1, "   ", 0x07); }
// The first write changes the row and the second puts it back, so a marked row alone must not
// cause output: the cells are still compared with the shadow.
void changed_and_restored(Screen& s) {
  ScreenWrite(s).put(3, 3, Cell{'Q', 0x07});
  ScreenWrite(s).put(3, 3, Cell{' ', 0x07});
}
// The expected bytes place the cursor before showing it, so that it does not appear at its old
// position first.
void cursor_shown(Screen& s) { ScreenWrite(s).set_cursor_visible(true); ScreenWrite(s).set_cursor(7, 8); }
void cursor_shown_off_screen(Screen& s) { ScreenWrite(s).set_cursor_visible(true); ScreenWrite(s).set_cursor(30, 99); }
// Printing X in column 10 leaves the terminal's cursor in column 11, just where it is wanted, so
// only the show sequence is sent.
void cell_and_cursor(Screen& s) {
  ScreenWrite(s).put(5, 10, Cell{'X', 0x07});
  ScreenWrite(s).set_cursor_visible(true);
  ScreenWrite(s).set_cursor(5, 11);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiffCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class TerminalDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TerminalDiff, SendsOnlyTheChange) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  // With the cursor hidden no frame ends in a cursor move, which would otherwise show up in the
  // expected bytes.
  ScreenWrite(screen).set_cursor_visible(false);
  DrawnTerminal terminal(screen);
  GetParam().change(screen);
  const ScreenSnapshot expected = screen.peek_snapshot();
  EXPECT_EQ(terminal.frame(screen), GetParam().expected);
  expect_terminal_shows(terminal.model, expected);
  // This holds only if rendering has brought the shadow up to date with what it sent.
  EXPECT_EQ(terminal.frame(screen), "") << "a second frame without changes sends nothing";
}

// The lambda turns each case's name into its test name, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Changes, TerminalDiff,
    ::testing::Values(
        DiffCase{"OneCellSameColour", one_cell_same_colour, "\x1b[5;10HX"},
        DiffCase{"OneCellNewColour", one_cell_new_colour, "\x1b[5;10H\x1b[93;44mX"},
        DiffCase{"ColourOnly", colour_only, "\x1b[5;10H\x1b[97m "},
        DiffCase{"BlinkOnly", blink_only, "\x1b[5;10H\x1b[5m "},
        DiffCase{"TwoCellsCloseRewriteTheGap", two_cells_close, "\x1b[5;10HX  Y"},
        DiffCase{"TwoCellsFarMoveTheCursor", two_cells_far, "\x1b[5;10HX\x1b[5;30HY"},
        DiffCase{"GapInOtherColourIsMovedOver", gap_in_other_colour, "\x1b[5;10H\x1b[32mX\x1b[5;12HY"},
        DiffCase{"LastColumnThenNextRow", last_column_then_next_row, "\x1b[5;80HX\x1b[6;1HY"},
        DiffCase{"ControlByteAsPicture", control_byte, "\x1b[2;2H\xE2\x86\x90"},
        DiffCase{"RewrittenUnchanged", rewritten_unchanged, ""},
        DiffCase{"ChangedAndRestored", changed_and_restored, ""},
        DiffCase{"CursorShown", cursor_shown, "\x1b[7;8H\x1b[?25h"},
        DiffCase{"CursorShownOffScreenIsClamped", cursor_shown_off_screen, "\x1b[25;80H\x1b[?25h"},
        DiffCase{"CellThenCursorAfterIt", cell_and_cursor, "\x1b[5;10HX\x1b[?25h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRenderer, HidingTheCursorComesFirst) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).set_cursor(1, 1);
  DrawnTerminal terminal(screen);
  // The hide is expected ahead of the cell, though both reach the renderer in one snapshot, so the
  // cursor is not seen jumping to the cell being drawn.
  ScreenWrite(screen).set_cursor_visible(false);
  ScreenWrite(screen).put(2, 2, Cell{'A', 0x07});
  EXPECT_EQ(terminal.frame(screen), "\x1b[?25l\x1b[2;2HA");
}

TEST(TerminalRenderer, ComparesOnlyDamagedRows) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).set_cursor_visible(false);
  DrawnTerminal terminal(screen);
  // Nothing was written since the first frame, so this snapshot equals the shadow; the cells and
  // the mark are then set by hand, which Screen itself would not do for row 4.
  ScreenSnapshot snapshot = screen.take_snapshot();
  snapshot.cells[cell_index(4, 4)] = Cell{'Z', 0x07};
  snapshot.cells[cell_index(9, 9)] = Cell{'W', 0x07};
  // Bit row - 1 marks a row. Row 9 is marked and row 4 is not, so the Z stays unsent: a writer
  // that fails to mark its row leaves the terminal stale.
  snapshot.damaged_rows = 1u << (9 - 1);
  std::string out;
  render_frame(terminal.shadow, snapshot, out);
  EXPECT_EQ(out, "\x1b[9;9HW");
}

TEST(TerminalRenderer, RedrawDrawsEverythingAgain) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).put_text(4, 1, "window", 0x1F);
  ScreenWrite(screen).set_cursor_visible(false);
  DrawnTerminal terminal(screen);
  // Only the model is spoiled. The shadow still believes the old picture, as when something else
  // has written on the terminal.
  for (support::DecodedCell& cell : terminal.model.cells) cell.character = U'?';  // scribbled on
  std::string out;
  // Besides appending the clear, this has to make the shadow forget its cells. The colour reset
  // comes first because many terminals erase with the current background.
  append_terminal_redraw(out, terminal.shadow);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J");
  // The snapshot has no marked rows, so everything being drawn here comes from the forgotten
  // shadow alone. The frame is appended behind the clear and both are fed in that order.
  render_frame(terminal.shadow, screen.take_snapshot(), out);
  support::feed(terminal.model, out);
  expect_terminal_shows(terminal.model, screen.peek_snapshot());
}

// A terminal of 60 x 20 shows the screen's top left corner: nothing is
// sent for the cells beyond it (which would wrap into the next row), and
// when the terminal grows the whole screen is drawn again.
TEST(TerminalRenderer, SmallerTerminalIsClippedAndRedrawnWhenItGrows) {
  Screen screen;
  {
    ScreenWrite write(screen);
    write.clear(0x07);
    // Each row gets its own letter, B in row 1 up to Z in row 25, so text that wrapped into a
    // neighbouring row would be noticed.
    for (int row = 1; row <= screen_rows; ++row)
      write.put_text(row, 1, std::string(screen_columns, static_cast<char>('A' + row)), 0x1E);
    write.set_cursor(25, 80);
  }

  TerminalShadow shadow;
  std::string out;
  // The arguments are rows, then columns. The size must be known before the first frame, or cells
  // past the edge would be sent.
  set_terminal_size(out, shadow, 20, 60);
  append_terminal_enter(out, shadow, true);
  render_frame(shadow, screen.take_snapshot(), out);
  DecodedTerminal model;
  feed(model, out);
  EXPECT_TRUE(model.errors.empty()) << model.errors.front();
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const bool inside = row <= 20 && column <= 60;
      ASSERT_EQ(decoded_cell(model, row, column).character, inside ? static_cast<char32_t>('A' + row) : U' ')
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(model.row, 20) << "the cursor stays inside the terminal";
  EXPECT_EQ(model.column, 60);

  // A change outside the corner sends nothing but the cursor's place.
  ScreenWrite(screen).put_text(22, 70, "hidden", 0x0F);
  out.clear();
  render_frame(shadow, screen.take_snapshot(), out);
  EXPECT_EQ(out, "");

  // The same size again changes nothing; a larger one redraws everything.
  out.clear();
  set_terminal_size(out, shadow, 20, 60);
  EXPECT_EQ(out, "");
  set_terminal_size(out, shadow, 0, 0);  // unknown: the whole screen
  EXPECT_EQ(out, "\x1b[0m\x1b[2J");
  // The mark for row 22 was used up by the clipped frame above. The text "hidden" can appear now
  // only because a redraw compares all rows, marked or not.
  render_frame(shadow, screen.take_snapshot(), out);
  feed(model, out);
  expect_terminal_shows(model, screen.peek_snapshot());
}

TEST(TerminalRenderer, EnterAndLeaveSequences) {
  for (const bool visible : {false, true}) {
    TerminalShadow shadow;
    // Set to true so that the check below proves entering clears it, rather than finding a
    // default.
    shadow.cells_known = true;
    std::string out;
    append_terminal_enter(out, shadow, visible);
    EXPECT_EQ(out, std::string("\x1b[?1049h\x1b[0m\x1b[H\x1b[2J") + (visible ? "\x1b[?25h" : "\x1b[?25l"));
    EXPECT_FALSE(shadow.cells_known) << "after entering, the next frame draws everything";
  }
  // Leaving shows the cursor whether or not it was hidden on entering, and does so after resetting
  // the colours and before giving up the alternate screen.
  EXPECT_EQ(std::string(terminal_leave_sequence), "\x1b[0m\x1b[?25h\x1b[?1049l");
}

struct ColourCase {
  std::uint8_t attribute;
  const char* parameters;
};

// The cast matters: a std::uint8_t streamed as it is prints as a character.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "attribute " << int(c.attribute); }

class TerminalColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColour, DosAttributeToSgr) {
  EXPECT_EQ(sgr_parameters(GetParam().attribute), GetParam().parameters);
  std::string out;
  // A previous attribute of -1 means the terminal's colours are unknown. The change must then be
  // the full parameter list, whose leading 0 cancels whatever was on.
  append_sgr_change(out, -1, GetParam().attribute);
  EXPECT_EQ(out, std::string("\x1b[") + GetParam().parameters + "m");
}

// Attribute 0xF4 shows all the parts: foreground 4 is ANSI 1 (31), background 7 is 47, and the top
// bit adds 5 for blink.
INSTANTIATE_TEST_SUITE_P(
    Attributes, TerminalColour,
    ::testing::Values(ColourCase{0x00, "0;30;40"}, ColourCase{0x01, "0;34;40"}, ColourCase{0x02, "0;32;40"},
                      ColourCase{0x03, "0;36;40"}, ColourCase{0x04, "0;31;40"}, ColourCase{0x05, "0;35;40"},
                      ColourCase{0x06, "0;33;40"}, ColourCase{0x07, "0;37;40"}, ColourCase{0x08, "0;90;40"},
                      ColourCase{0x09, "0;94;40"}, ColourCase{0x0A, "0;92;40"}, ColourCase{0x0B, "0;96;40"},
                      ColourCase{0x0C, "0;91;40"}, ColourCase{0x0D, "0;95;40"}, ColourCase{0x0E, "0;93;40"},
                      ColourCase{0x0F, "0;97;40"}, ColourCase{0x10, "0;30;44"}, ColourCase{0x1F, "0;97;44"},
                      ColourCase{0x40, "0;30;41"}, ColourCase{0x5F, "0;97;45"}, ColourCase{0x60, "0;30;43"},
                      ColourCase{0x30, "0;30;46"}, ColourCase{0x70, "0;30;47"}, ColourCase{0x8E, "0;93;40;5"},
                      ColourCase{0xF4, "0;31;47;5"}, ColourCase{0x82, "0;32;40;5"}));

TEST(TerminalColour, ChangesSendOnlyWhatDiffers) {
  struct Change {
    int from;
    std::uint8_t to;
    const char* sent;
  };
  // From 0x1F to 0xC4 everything differs: foreground 4 gives 31, background 4 gives 41 and blink
  // goes on with 5. From 0x8E to 0x0E only blink goes, so 25 is sent alone, without a reset that
  // would force the colours to be sent again.
  const Change changes[] = {
      {0x07, 0x07, ""},          {0x07, 0x0F, "\x1b[97m"},     {0x0F, 0x07, "\x1b[37m"},
      {0x07, 0x17, "\x1b[44m"},  {0x0E, 0x8E, "\x1b[5m"},      {0x8E, 0x0E, "\x1b[25m"},
      {0x02, 0x5F, "\x1b[97;45m"}, {0x1F, 0xC4, "\x1b[31;41;5m"}, {-1, 0x07, "\x1b[0;37;40m"}};
  for (const Change& c : changes) {
    std::string out;
    append_sgr_change(out, c.from, c.to);
    EXPECT_EQ(out, c.sent) << "from " << c.from << " to " << int(c.to);
  }
}

TEST(TerminalColour, AnsiOrderOfDosColours) {
  // The two orders swap the bits for red and blue: 1 becomes 4 and 3 becomes 6, while 0, 2, 5 and
  // 7 stay as they are.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(ansi_colour(dos), expected[dos]) << dos;
}

TEST(TerminalRenderer, SuccessiveFramesKeepTheTerminalEqualToTheScreen) {
  // A progress row rewritten over and over, in two colours, with a clock
  // ticking elsewhere: the model must follow every frame.
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).set_cursor_visible(false);
  DrawnTerminal terminal(screen);
  for (int line = 0; line < 200; ++line) {
    ScreenWrite(screen).fill(13, 11, 13, 68, Cell{' ', 0x0F});
    ScreenWrite(screen).put_text(13, 12, "Comparing 025551234 Against " + std::to_string(line * 7919), 0x0E);
    ScreenWrite(screen).put_text(9, 58, line % 2 ? " 9:58:07am" : " 9:58:08am", 0x5F);
    // Two of three lines are not rendered, so a frame has to cover several rewrites of the same
    // row at once.
    if (line % 3 == 0) {
      const ScreenSnapshot expected = screen.peek_snapshot();
      const std::string sent = terminal.frame(screen);
      // The first frame is the largest: 58 cells of the field and 10 of the clock at one byte
      // each, which leaves about fifty bytes for moves and colours.
      EXPECT_LT(sent.size(), 120u) << "a progress frame sends one row's change";
      expect_terminal_shows(terminal.model, expected);
    }
  }
}

// The terminal types a console may be, as their terminfo entries make them.
constexpr TerminalCapabilities linux_console{
    .alternate_screen = false, .cursor_visibility = true, .colours = 8, .bold = true, .blink = true};
constexpr TerminalCapabilities eight_colours_no_blink{
    .alternate_screen = true, .cursor_visibility = true, .colours = 8, .bold = true, .blink = false};
constexpr TerminalCapabilities without_colours{
    .alternate_screen = false, .cursor_visibility = false, .colours = 0, .bold = true, .blink = true};
// Its expected strings are those of the assumed type: colours beyond 16 change nothing in what is
// sent.
constexpr TerminalCapabilities colours_256{
    .alternate_screen = true, .cursor_visibility = true, .colours = 256, .bold = true, .blink = true};

// The two leave strings are compared only for types without an alternate screen, so the other
// cases leave them empty.
struct TypeCase {
  const char* name;
  TerminalCapabilities type;
  const char* enter;             // append_terminal_enter with the cursor hidden
  const char* leave_restored;    // terminal_leave_bytes when the host puts the screen back
  const char* leave_cleared;     // and when nothing could be saved
  const char* bright_blue_on_blue_blinking;  // sgr_parameters(0x99)
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class TerminalTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TerminalTypes, SendNothingTheTypeLacks) {
  const TypeCase& c = GetParam();
  TerminalShadow shadow;
  shadow.capabilities = c.type;
  shadow.cells_known = true;
  std::string out;
  append_terminal_enter(out, shadow, false);
  EXPECT_EQ(out, c.enter);
  EXPECT_FALSE(shadow.cells_known);
  // Entering clears what is known of the cells but must not reset the whole shadow, or later
  // frames would be drawn for the default type.
  EXPECT_EQ(shadow.capabilities.alternate_screen, c.type.alternate_screen) << "entering keeps the type";
  append_terminal_redraw(out, shadow);
  EXPECT_EQ(shadow.capabilities.colours, c.type.colours) << "a redraw keeps the type";

  // An alternate screen wins whether or not the host can put the old screen back; the flag decides
  // only for types without one.
  EXPECT_EQ(screen_return(c.type, true), c.type.alternate_screen ? ScreenReturn::alternate : ScreenReturn::restored);
  EXPECT_EQ(screen_return(c.type, false), c.type.alternate_screen ? ScreenReturn::alternate : ScreenReturn::cleared);
  if (c.type.alternate_screen) {
    EXPECT_EQ(terminal_leave_bytes(c.type, ScreenReturn::alternate),
              std::string("\x1b[0m") + (c.type.cursor_visibility ? "\x1b[?25h" : "") + "\x1b[?1049l");
  } else {
    EXPECT_EQ(terminal_leave_bytes(c.type, ScreenReturn::restored), c.leave_restored);
    EXPECT_EQ(terminal_leave_bytes(c.type, ScreenReturn::cleared), c.leave_cleared);
  }
  EXPECT_EQ(sgr_parameters(0x99, c.type), c.bright_blue_on_blue_blinking);
}

TEST_P(TerminalTypes, WholeScreenShowsAsTheTypeCan) {
  const TerminalCapabilities& type = GetParam().type;
  Screen screen;
  for (int k = 0; k < screen_rows * screen_columns; ++k)
    ScreenWrite(screen).put(k / screen_columns + 1, k % screen_columns + 1,
                            Cell{static_cast<std::uint8_t>('A' + k % 26), static_cast<std::uint8_t>((k * 7) % 256)});
  ScreenWrite(screen).set_cursor_visible(false);
  DrawnTerminal terminal(screen, type);
  EXPECT_TRUE(terminal.model.errors.empty()) << terminal.model.errors.front();
  EXPECT_EQ(terminal.model.alternate, type.alternate_screen);
  expect_terminal_shows(terminal.model, screen.peek_snapshot(), type);

  // Then every attribute after every other one in a row: the changes keep
  // the model equal to the screen.
  for (int row = 1; row <= screen_rows; ++row)
    for (int column = 1; column <= screen_columns; ++column)
      ScreenWrite(screen).put(row, column, Cell{'x', static_cast<std::uint8_t>((row * 80 + column) * 13 % 256)});
  // The returned bytes are not needed, but the call is: it brings both shadow and model to the new
  // attributes.
  terminal.frame(screen);
  expect_terminal_shows(terminal.model, screen.peek_snapshot(), type);
}

// For 0x99 the blue foreground is 94 with 16 colours and 34 plus bold (1) with 8. Without colours
// only bold and blink are left, and a type without blink drops the 5.
INSTANTIATE_TEST_SUITE_P(
    Types, TerminalTypes,
    ::testing::Values(
        TypeCase{"Assumed", assumed_terminal, "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[?25l", "", "", "0;94;44;5"},
        TypeCase{"Colours256", colours_256, "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[?25l", "", "", "0;94;44;5"},
        TypeCase{"LinuxConsole", linux_console, "\x1b[0m\x1b[H\x1b[2J\x1b[?25l", "\x1b[0m\x1b[?25h",
                 "\x1b[0m\x1b[H\x1b[2J\x1b[?25h", "0;34;44;1;5"},
        TypeCase{"EightColoursNoBlink", eight_colours_no_blink, "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[?25l", "", "",
                 "0;34;44;1"},
        TypeCase{"WithoutColours", without_colours, "\x1b[0m\x1b[H\x1b[2J", "\x1b[0m", "\x1b[0m\x1b[H\x1b[2J",
                 "0;1;5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalTypes, ChangesOnFewerColours) {
  struct Change {
    const char* type_name;
    const TerminalCapabilities* type;
    int from;
    std::uint8_t to;
    const char* sent;
  };
  // On the Linux console 0x8E and 0x06 share colour 6, so only bold (22) and blink (25) go off.
  // Without colours, attributes are dropped by a full reset, so 0x8F to 0x87 must send 5 again to
  // keep the blink that the reset took away.
  const Change changes[] = {
      {"linux", &linux_console, 0x07, 0x0F, "\x1b[1m"},
      {"linux", &linux_console, 0x0F, 0x07, "\x1b[22m"},
      {"linux", &linux_console, 0x0F, 0x0E, "\x1b[33m"},
      {"linux", &linux_console, 0x07, 0x1F, "\x1b[44;1m"},
      {"linux", &linux_console, 0x8E, 0x06, "\x1b[22;25m"},
      {"linux", &linux_console, -1, 0x0F, "\x1b[0;37;40;1m"},
      {"no blink", &eight_colours_no_blink, 0x0E, 0x8E, ""},
      {"no colours", &without_colours, 0x07, 0x01, ""},
      {"no colours", &without_colours, 0x07, 0x0F, "\x1b[1m"},
      {"no colours", &without_colours, 0x0F, 0x07, "\x1b[0m"},
      {"no colours", &without_colours, 0x8F, 0x87, "\x1b[0;5m"},
  };
  for (const Change& c : changes) {
    std::string out;
    append_sgr_change(out, c.from, c.to, *c.type);
    EXPECT_EQ(out, c.sent) << c.type_name << " from " << c.from << " to " << int(c.to);
  }
}

}  // namespace
}  // namespace telward
