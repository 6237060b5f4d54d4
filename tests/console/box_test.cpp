// Framed boxes: the run's 3-D panels, clamping written back, titles, layout
// rows, shadows, the expanding animation and boxes beyond their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"

namespace telward::testing {
namespace {

struct BoxArgs {
  int top = 1, left = 1, bottom = 2, right = 2;
  int fore = 15, back = 0, layout = 0, style = 0, shadow = -1, explode = 0;
  std::string title;
};

void draw(Console& console, BoxArgs& a) {
  draw_box(console, a.top, a.left, a.bottom, a.right, a.fore, a.back, a.layout, a.style, a.shadow, a.explode,
           a.title);
}

TEST(DrawBox, RaisedAndSunkenPanelsLightTopLeftAndDarkBottomRight) {
  struct {
    int style;
    std::uint8_t light, dark;
  } cases[] = {
      {8, 0x4F, 0x40},  // raised: bright white top and left, black right and bottom
      {9, 0x40, 0x4F},  // sunken: the two swapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Console console;
    clear_screen(console.screen, 0x0F);
    BoxArgs box{7, 8, 19, 71, 15, 4, 0, c.style, -1, -1, ""};
    draw(console, box);

    EXPECT_EQ(screen_text(console.screen, 7, 8, 64), cp437("╔" + glyphs("═", 62) + "╗"));
    EXPECT_EQ(screen_attributes(console.screen, 7, 8, 64), joined(repeated(63, c.light), repeated(1, c.dark)));
    for (int row = 8; row <= 18; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(screen_text(console.screen, row, 8, 64), cp437("║" + std::string(62, ' ') + "║"));
      EXPECT_EQ(screen_attributes(console.screen, row, 8, 64), joined(repeated(63, c.light), repeated(1, c.dark)));
    }
    EXPECT_EQ(screen_text(console.screen, 19, 8, 64), cp437("╚" + glyphs("═", 62) + "╝"));
    EXPECT_EQ(screen_attributes(console.screen, 19, 8, 64), joined(repeated(1, c.light), repeated(63, c.dark)));

    // Nothing beside the box changes.
    EXPECT_EQ(read_cell(console.screen, 12, 7), (Cell{0x20, 0x0F}));
    EXPECT_EQ(read_cell(console.screen, 12, 72), (Cell{0x20, 0x0F}));
    EXPECT_EQ(read_cell(console.screen, 20, 8), (Cell{0x20, 0x0F}));
    EXPECT_FALSE(console.screen.cursor_visible);
    // The current colour is left at the title colour on the background.
    EXPECT_EQ(current_colour(console.screen), c.style == 8 ? 0x4F : 0x40);
  }
}

TEST(DrawBox, ClampedValuesAreWrittenBack) {
  struct {
    BoxArgs in;
    BoxArgs expected;
  } cases[] = {
      {{0, 1, 1, 100, 15, 1, -1, 12, 20, -1, ""}, {1, 1, 2, 80, 15, 1, 0, 0, -1, 0, ""}},
      {{30, 0, 30, 1, 40, 9, 10, -1, -5, 4, ""}, {24, 1, 25, 2, 7, 0, 0, 0, -5, 0, ""}},
      {{-3, 90, 0, 0, -1, -1, 9, 9, 17, 3, ""}, {1, 80, 2, 2, 7, 0, 9, 9, 17, 3, ""}},
      {{5, 5, 10, 20, 31, 7, 5, 5, 0, 1, ""}, {5, 5, 10, 20, 31, 7, 5, 5, 0, 1, ""}},
  };
  for (const auto& c : cases) {
    Console console;
    BoxArgs box = c.in;
    draw(console, box);
    const BoxArgs& e = c.expected;
    EXPECT_EQ((std::vector<int>{box.top, box.left, box.bottom, box.right, box.fore, box.back, box.layout,
                                box.style, box.shadow, box.explode}),
              (std::vector<int>{e.top, e.left, e.bottom, e.right, e.fore, e.back, e.layout, e.style, e.shadow,
                                e.explode}));
  }
}

TEST(DrawBox, TitleFitsUpToFourColumnsShortOfTheWidth) {
  // Box from column 10 to 30: a title of at most 16 characters.
  struct {
    int style;
    int length;
    std::string top_row;  // columns 10 to 30
    std::uint8_t title_attribute;
  } cases[] = {
      {1, 16, "╔╡ABCDEFGHIJKLMNOP╞═╗", 0x1E},
      {0, 16, "┌┤ABCDEFGHIJKLMNOP├─┐", 0x1E},
      {2, 3, "╓┤ABC├" + glyphs("─", 14) + "╖", 0x1E},
      {8, 16, "╔╡ABCDEFGHIJKLMNOP╞═╗", 0x1F},  // 3-D titles: light colour of a raised frame
      {9, 1, "╔╡A╞" + glyphs("═", 16) + "╗", 0x10},
      {1, 17, "╔" + glyphs("═", 19) + "╗", 0x1E},  // one over: no title at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Console console;
    BoxArgs box{3, 10, 6, 30, 14, 1, 0, c.style, -1, 0, std::string("ABCDEFGHIJKLMNOPQ").substr(0, c.length)};
    draw(console, box);
    EXPECT_EQ(screen_text(console.screen, 3, 10, 21), cp437(c.top_row));
    if (c.length <= 16) {
      EXPECT_EQ(box.title, screen_text(console.screen, 3, 11, c.length + 2));
      EXPECT_EQ(read_cell(console.screen, 3, 12).attribute, c.title_attribute);
    } else {
      EXPECT_EQ(box.title, "");
    }
    EXPECT_EQ(current_colour(console.screen), c.title_attribute);
  }
}

TEST(DrawBox, LayoutsAssignTheirRows) {
  struct {
    int layout, style, interior;
    std::vector<std::string> rows;
  } cases[] = {
      // Even interior: parts of 5 and 4; odd: 5 and 5.
      {4, 0, 10, {"┌─────┬────┐", "│     │    │", "│     │    │", "└─────┴────┘"}},
      {4, 0, 11, {"┌─────┬─────┐", "│     │     │", "│     │     │", "└─────┴─────┘"}},
      // Height 3: the divider replaces the top edge.
      {1, 0, 4, {"├────┤", "│    │", "└────┘"}},
      {1, 1, 4, {"╔════╗", "║    ║", "╠════╣", "║    ║", "║    ║", "╠════╣", "║    ║", "╚════╝"}},
      {2, 1, 4, {"╔════╗", "║    ║", "╠════╣", "╚════╝"}},
      {3, 3, 4, {"╒════╕", "╞════╡", "│    │", "╘════╛"}},
      {5, 2, 4, {"╓────╖", "║    ║", "║    ║", "╟────╢", "║    ║", "╙────╜"}},
      {6, 0, 10, {"┌─────┬────┐", "│     │    │", "├─────┼────┤", "│     │    │", "└─────┴────┘"}},
      {7, 0, 10, {"┌──────────┐", "│          │", "├─────┬────┤", "│     │    │", "└─────┴────┘"}},
      // Styles 4 and 5 have inner characters of their own.
      {8, 5, 10, {"┌─────╥────┐", "│     ║    │", "│     ║    │", "╞═════╩════╡", "│          │",
                  "└──────────┘"}},
      {9, 4, 10, {"╔══════════╗", "║          ║", "╟─────┬────╢", "║     │    ║", "╟─────┴────╢",
                  "║          ║", "╚══════════╝"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " interior " << c.interior);
    Console console;
    const int h = static_cast<int>(c.rows.size());
    BoxArgs box{2, 3, 2 + h - 1, 3 + c.interior + 1, 7, 0, c.layout, c.style, -1, 0, ""};
    draw(console, box);
    for (int i = 0; i < h; ++i)
      EXPECT_EQ(screen_text(console.screen, 2 + i, 3, c.interior + 2), cp437(c.rows[static_cast<std::size_t>(i)]))
          << "row " << i + 1;
  }
}

TEST(DrawBox, ShadowsCoverTwoColumnsRightAndTheRowBelow) {
  // Box from row 5 to 9, column 10 to 40 over cells of 'x' in a fill colour.
  struct {
    int shadow;
    std::uint8_t fill;
    Cell expected;
  } cases[] = {
      {1, 0x1F, Cell{0xDB, 0x01}},   // solid: full blocks in blue on black
      {0, 0x1F, Cell{0xDB, 0x00}},
      {15, 0x1F, Cell{0xDB, 0x0F}},
      {16, 0x9E, Cell{'x', 0x07}},   // grey: attribute 7, characters stay
      {17, 0x1F, Cell{'x', 0x07}},   // see-through: black background, no intensity
      {17, 0x9E, Cell{'x', 0x86}},   // ... and blinking stays
      {17, 0x4A, Cell{'x', 0x02}},
  };
  auto in_shadow = [](int row, int column) {
    return (row >= 6 && row <= 10 && (column == 41 || column == 42)) || (row == 10 && column >= 12 && column <= 42);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shadow);
    Console console;
    for (int row = 1; row <= screen_rows; ++row)
      for (int column = 1; column <= screen_columns; ++column) write_cell(console.screen, row, column, Cell{'x', c.fill});
    BoxArgs box{5, 10, 9, 40, 15, 1, 0, 0, c.shadow, 0, ""};
    draw(console, box);
    for (int row = 1; row <= screen_rows; ++row) {
      for (int column = 1; column <= screen_columns; ++column) {
        if (row >= 5 && row <= 9 && column >= 10 && column <= 40) continue;
        const Cell expected = in_shadow(row, column) ? c.expected : Cell{'x', c.fill};
        ASSERT_EQ(read_cell(console.screen, row, column), expected) << row << "," << column;
      }
    }
  }
}

TEST(DrawBox, ExplodingEndsInTheSameCellsAsDrawingAtOnce) {
  struct {
    int top, left, bottom, right, explode, style, shadow;
  } cases[] = {
      {7, 8, 19, 71, 1, 8, -1},
      {5, 10, 15, 41, 2, 0, -1},
      {2, 10, 22, 41, 2, 0, -1},   // the left edge is reached rows before the top: no pieces beyond the right
      {5, 10, 15, 41, 2, 1, 16},
      {3, 20, 20, 60, 3, 9, 17},
      {2, 10, 20, 12, 1, 1, -1},   // taller than wide: mode 1 still moves
      {5, 10, 5, 70, 1, 0, -1},    // a single row
      {1, 1, 25, 80, 2, 4, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.top << "," << c.left << " mode " << c.explode);
    Console exploded, immediate;
    fill_pattern(exploded.screen);
    fill_pattern(immediate.screen);
    BoxArgs a{c.top, c.left, c.bottom, c.right, 14, 2, 0, c.style, c.shadow, c.explode, "T"};
    BoxArgs b{c.top, c.left, c.bottom, c.right, 14, 2, 0, c.style, c.shadow, 0, "T"};
    draw(exploded, a);
    draw(immediate, b);
    const ScreenSnapshot x = peek_snapshot(exploded.screen), y = peek_snapshot(immediate.screen);
    EXPECT_TRUE(x.cells == y.cells);
    EXPECT_EQ(current_colour(exploded.screen), current_colour(immediate.screen));
  }
}

TEST(DrawBox, BoxesBeyondTheirLimitsStayOnTheirRows) {
  // Boxes the caller should not ask for: they must neither wrap into other
  // rows nor touch anything outside the screen.
  struct {
    BoxArgs box;
    int untouched_row, untouched_column;
  } cases[] = {
      {{3, 70, 6, 80, 15, 1, 0, 0, 1, 0, ""}, 4, 1},    // shadow beyond the right edge
      {{20, 70, 25, 80, 15, 1, 4, 0, 17, 2, ""}, 21, 1},  // shadow below the last row
      {{10, 79, 12, 80, 15, 1, 6, 0, -1, 1, ""}, 11, 1},  // no room for a divider
      {{10, 80, 12, 2, 15, 1, 0, 0, -1, 1, ""}, 11, 2},   // left beyond right
      {{20, 5, 8, 30, 15, 1, 9, 8, 0, 3, ""}, 1, 1},    // top below bottom
      {{10, 5, 11, 30, 15, 1, 9, 0, -1, 0, ""}, 12, 10},  // layout too tall for the box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.top << "," << c.box.left);
    Console console;
    fill_pattern(console.screen);
    const Cell before = read_cell(console.screen, c.untouched_row, c.untouched_column);
    BoxArgs box = c.box;
    draw(console, box);
    EXPECT_EQ(read_cell(console.screen, c.untouched_row, c.untouched_column), before);
  }
}

TEST(DrawBox, CellForegroundFoldsBlinkIntoColourNumbers) {
  struct {
    std::uint8_t attribute;
    int expected;
  } cases[] = {{0x1F, 15}, {0x9E, 30}, {0x80, 16}, {0x07, 7}, {0xF0, 16}, {0x7F, 15}};
  Console console;
  for (const auto& c : cases) {
    write_attribute(console.screen, 4, 4, c.attribute);
    EXPECT_EQ(cell_foreground(console, 4, 4), c.expected) << int{c.attribute};
  }
  EXPECT_EQ(video_segment(console), 0xB800);
}

}  // namespace
}  // namespace telward::testing
