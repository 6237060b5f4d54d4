// Framed boxes: the run's 3-D panels, clamping written back, titles, layout
// rows, shadows, the expanding animation and boxes beyond their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"

namespace telward::support {
namespace {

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
    ScreenWrite(console.screen).clear(0x0F);
    draw_box(console, {.top = 7, .left = 8, .bottom = 19, .right = 71, .fore = 15, .back = 4, .style = c.style,
                       .explode = -1});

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
    EXPECT_FALSE(console.screen.peek_snapshot().cursor_visible);
    // The current colour is left at the title colour on the background.
    EXPECT_EQ(console.screen.peek_snapshot().colour, c.style == 8 ? 0x4F : 0x40);
  }
}

TEST(DrawBox, ClampedValuesAreWrittenBack) {
  struct {
    Box in;
    Box expected;
  } cases[] = {
      {{.top = 0, .left = 1, .bottom = 1, .right = 100, .fore = 15, .back = 1, .layout = -1, .style = 12,
        .shadow = 20, .explode = -1},
       {.top = 1, .left = 1, .bottom = 2, .right = 80, .fore = 15, .back = 1, .layout = 0, .style = 0,
        .shadow = -1, .explode = 0}},
      {{.top = 30, .left = 0, .bottom = 30, .right = 1, .fore = 40, .back = 9, .layout = 10, .style = -1,
        .shadow = -5, .explode = 4},
       {.top = 24, .left = 1, .bottom = 25, .right = 2, .fore = 7, .back = 0, .layout = 0, .style = 0,
        .shadow = -5, .explode = 0}},
      {{.top = -3, .left = 90, .bottom = 0, .right = 0, .fore = -1, .back = -1, .layout = 9, .style = 9,
        .shadow = 17, .explode = 3},
       {.top = 1, .left = 80, .bottom = 2, .right = 2, .fore = 7, .back = 0, .layout = 9, .style = 9,
        .shadow = 17, .explode = 3}},
      {{.top = 5, .left = 5, .bottom = 10, .right = 20, .fore = 31, .back = 7, .layout = 5, .style = 5,
        .shadow = 0, .explode = 1},
       {.top = 5, .left = 5, .bottom = 10, .right = 20, .fore = 31, .back = 7, .layout = 5, .style = 5,
        .shadow = 0, .explode = 1}},
  };
  for (const auto& c : cases) {
    Console console;
    const Box box = draw_box(console, c.in);
    const Box& e = c.expected;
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
    const Box box = draw_box(console, {.top = 3, .left = 10, .bottom = 6, .right = 30, .fore = 14, .back = 1,
                                       .style = c.style,
                                       .title = std::string("ABCDEFGHIJKLMNOPQ").substr(0, c.length)});
    EXPECT_EQ(screen_text(console.screen, 3, 10, 21), cp437(c.top_row));
    if (c.length <= 16) {
      EXPECT_EQ(box.title, screen_text(console.screen, 3, 11, c.length + 2));
      EXPECT_EQ(read_cell(console.screen, 3, 12).attribute, c.title_attribute);
    } else {
      EXPECT_EQ(box.title, "");
    }
    EXPECT_EQ(console.screen.peek_snapshot().colour, c.title_attribute);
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
    draw_box(console, {.top = 2, .left = 3, .bottom = 2 + h - 1, .right = 3 + c.interior + 1, .fore = 7, .back = 0,
                       .layout = c.layout, .style = c.style});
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
      for (int column = 1; column <= screen_columns; ++column)
        ScreenWrite(console.screen).put(row, column, Cell{'x', c.fill});
    draw_box(console, {.top = 5, .left = 10, .bottom = 9, .right = 40, .fore = 15, .back = 1, .shadow = c.shadow});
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
    draw_box(exploded, {.top = c.top, .left = c.left, .bottom = c.bottom, .right = c.right, .fore = 14, .back = 2,
                        .style = c.style, .shadow = c.shadow, .explode = c.explode, .title = "T"});
    draw_box(immediate, {.top = c.top, .left = c.left, .bottom = c.bottom, .right = c.right, .fore = 14, .back = 2,
                         .style = c.style, .shadow = c.shadow, .title = "T"});
    const ScreenSnapshot x = exploded.screen.peek_snapshot(), y = immediate.screen.peek_snapshot();
    EXPECT_TRUE(x.cells == y.cells);
    EXPECT_EQ(exploded.screen.peek_snapshot().colour, immediate.screen.peek_snapshot().colour);
  }
}

TEST(DrawBox, BoxesBeyondTheirLimitsStayOnTheirRows) {
  // Boxes the caller should not ask for: they must neither wrap into other
  // rows nor touch anything outside the screen.
  struct {
    Box box;
    int untouched_row, untouched_column;
  } cases[] = {
      // shadow beyond the right edge
      {{.top = 3, .left = 70, .bottom = 6, .right = 80, .fore = 15, .back = 1, .shadow = 1}, 4, 1},
      // shadow below the last row
      {{.top = 20, .left = 70, .bottom = 25, .right = 80, .fore = 15, .back = 1, .layout = 4, .shadow = 17,
        .explode = 2},
       21, 1},
      // no room for a divider
      {{.top = 10, .left = 79, .bottom = 12, .right = 80, .fore = 15, .back = 1, .layout = 6, .explode = 1}, 11, 1},
      // left beyond right
      {{.top = 10, .left = 80, .bottom = 12, .right = 2, .fore = 15, .back = 1, .explode = 1}, 11, 2},
      // top below bottom
      {{.top = 20, .left = 5, .bottom = 8, .right = 30, .fore = 15, .back = 1, .layout = 9, .style = 8, .shadow = 0,
        .explode = 3},
       1, 1},
      // layout too tall for the box
      {{.top = 10, .left = 5, .bottom = 11, .right = 30, .fore = 15, .back = 1, .layout = 9}, 12, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.top << "," << c.box.left);
    Console console;
    fill_pattern(console.screen);
    const Cell before = read_cell(console.screen, c.untouched_row, c.untouched_column);
    draw_box(console, c.box);
    EXPECT_EQ(read_cell(console.screen, c.untouched_row, c.untouched_column), before);
  }
}

}  // namespace
}  // namespace telward::support
