// The window kit: saving and restoring covered cells, frames and shadows,
// the limits and budget of open_window, print_at, attributes, delays and the
// host calls for bell and tones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"

namespace telward::support {
namespace {

constexpr double seconds_per_unit = 65536.0 / 1193182.0 / 44.0;

bool inside(int row, int column, int top, int left, int bottom, int right) {
  return row >= top && row <= bottom && column >= left && column <= right;
}

TEST(OpenWindow, CoversItsRowsAndColumnsAndCloseRestoresEveryCell) {
  Console console;
  fill_pattern(console.screen);
  const ScreenSnapshot before = console.screen.peek_snapshot();

  ASSERT_EQ(open_window(console, 12, 10, 3, 60, 0x02, 3, 0, -1), 0);
  EXPECT_EQ(screen_text(console.screen, 12, 10, 60), cp437("╒" + glyphs("═", 58) + "╕"));
  EXPECT_EQ(screen_text(console.screen, 13, 10, 60), cp437("│" + std::string(58, ' ') + "│"));
  EXPECT_EQ(screen_text(console.screen, 14, 10, 60), cp437("╘" + glyphs("═", 58) + "╛"));
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(screen_attributes(console.screen, row, 10, 60), repeated(60, 0x02));
  const ScreenSnapshot open = console.screen.peek_snapshot();
  for (int i = 0; i < screen_rows * screen_columns; ++i) {
    const int row = i / screen_columns + 1, column = i % screen_columns + 1;
    if (!inside(row, column, 12, 10, 14, 69)) {
      ASSERT_EQ(open.cells[i], before.cells[i]) << row << "," << column;
    }
  }

  EXPECT_EQ(close_window(console, -1), 0);
  EXPECT_TRUE(console.screen.peek_snapshot().cells == before.cells);
  EXPECT_EQ(close_window(console, -1), 1);  // none left
}

TEST(OpenWindow, StackedWindowsCloseBackToWhatEachCovered) {
  Console console;
  fill_pattern(console.screen);
  const ScreenSnapshot start = console.screen.peek_snapshot();
  ASSERT_EQ(open_window(console, 12, 10, 3, 60, 0x02, 3, 0, -1), 0);
  print_at(console, 13, 12, "Comparing 025551234 Against 025551234", 0x0E);
  const ScreenSnapshot first = console.screen.peek_snapshot();
  ASSERT_EQ(open_window(console, 11, 23, 5, 35, 0x02, 3, 4, -1), 0);
  print_at(console, 12, 25, "BUSTED", 0x8E);
  EXPECT_EQ(console.windows.size(), 2u);

  EXPECT_EQ(close_window(console, -1), 0);
  EXPECT_TRUE(console.screen.peek_snapshot().cells == first.cells);
  EXPECT_EQ(close_window(console, -1), 0);
  EXPECT_TRUE(console.screen.peek_snapshot().cells == start.cells);
  EXPECT_TRUE(console.windows.empty());
}

TEST(OpenWindow, FrameTypesAndShadows) {
  // Window at rows 5-8, columns 10-15 over the pattern.
  struct {
    int frame, shadow;
    std::string corners_and_lines;  // top-left, top-right, bottom-left, bottom-right, vertical, horizontal
    int shadow_column;              // 0 for none
    bool solid;
  } cases[] = {
      {0, 0, "      ", 0, false},   {1, 0, "┌┐└┘│─", 0, false}, {2, 1, "╔╗╚╝║═", 9, false},
      {3, 2, "╒╕╘╛│═", 16, false}, {4, 3, "╓╖╙╜║─", 9, true},   {5, 4, "╤╤╘╛│═", 16, true},
      {6, 5, "╦╦╚╝║═", 0, false},  {7, -1, "┬┬└┘│─", 0, false}, {8, 0, "╥╥╙╜║─", 0, false},
      {9, 0, "┌┐└┘│─", 0, false},  {-1, 0, "┌┐└┘│─", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " shadow " << c.shadow);
    Console console;
    fill_pattern(console.screen);
    const ScreenSnapshot before = console.screen.peek_snapshot();
    ASSERT_EQ(open_window(console, 5, 10, 4, 6, 0x1E, c.frame, c.shadow, 0), 0);
    const std::string g = cp437(c.corners_and_lines);
    const std::string h4(4, g[5]);
    EXPECT_EQ(screen_text(console.screen, 5, 10, 6), g.substr(0, 1) + h4 + g.substr(1, 1));
    EXPECT_EQ(screen_text(console.screen, 6, 10, 6), g.substr(4, 1) + "    " + g.substr(4, 1));
    EXPECT_EQ(screen_text(console.screen, 7, 10, 6), g.substr(4, 1) + "    " + g.substr(4, 1));
    EXPECT_EQ(screen_text(console.screen, 8, 10, 6), g.substr(2, 1) + h4 + g.substr(3, 1));

    const bool left = c.shadow_column == 9;
    const ScreenSnapshot after = console.screen.peek_snapshot();
    for (int i = 0; i < screen_rows * screen_columns; ++i) {
      const int row = i / screen_columns + 1, column = i % screen_columns + 1;
      if (inside(row, column, 5, 10, 8, 15)) {
        ASSERT_EQ(after.cells[i].attribute, 0x1E);
        continue;
      }
      const bool shaded = c.shadow_column != 0 &&
                          ((column == c.shadow_column && row >= 6 && row <= 9) ||
                           (row == 9 && (left ? column >= 9 && column <= 14 : column >= 11 && column <= 16)));
      Cell expected = before.cells[i];
      if (shaded) expected = c.solid ? Cell{0x20, 0x00} : Cell{before.cells[i].character, 0x08};
      ASSERT_EQ(after.cells[i], expected) << row << "," << column;
    }
    EXPECT_EQ(close_window(console, 0), 0);
    EXPECT_TRUE(console.screen.peek_snapshot().cells == before.cells);
  }
}

TEST(OpenWindow, LimitsOfSizeAndPlace) {
  struct {
    int row, column, height, width;
    bool opens;
    int bottom, left, right;  // the window as drawn
  } cases[] = {
      {5, 10, 1, 2, true, 7, 10, 12},      // at least 3 by 3
      {5, 1, 3, 10, true, 7, 2, 11},       // column 1 moves to 2
      {22, 10, 3, 10, true, 24, 10, 19},   // ends on row 24
      {23, 10, 3, 10, false, 0, 0, 0},     // would end on the last row
      {5, 70, 3, 10, true, 7, 70, 79},     // ends on column 79
      {5, 71, 3, 10, false, 0, 0, 0},      // would end on the last column
      {0, 10, 3, 10, false, 0, 0, 0},      // starts above the screen
      {5, 0, 3, 10, false, 0, 0, 0},       // starts left of the screen
      {5, 10, 30, 10, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column << " " << c.height << "x" << c.width);
    Console console;
    fill_pattern(console.screen);
    const ScreenSnapshot before = console.screen.peek_snapshot();
    const int result = open_window(console, c.row, c.column, c.height, c.width, 0x07, 1, 0, 0);
    if (!c.opens) {
      EXPECT_NE(result, 0);
      EXPECT_TRUE(console.windows.empty());
      EXPECT_TRUE(console.screen.peek_snapshot().cells == before.cells);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(read_cell(console.screen, c.row, c.left).character, 0xDA);
    EXPECT_EQ(read_cell(console.screen, c.bottom, c.right).character, 0xD9);
    EXPECT_EQ(read_cell(console.screen, c.bottom + 1, c.right), before.cells[cell_index(c.bottom + 1, c.right)]);
    EXPECT_EQ(read_cell(console.screen, c.row, c.right + 1), before.cells[cell_index(c.row, c.right + 1)]);
    EXPECT_EQ(read_cell(console.screen, c.row, c.left - 1), before.cells[cell_index(c.row, c.left - 1)]);
  }
}

TEST(OpenWindow, BudgetOfSavedCellsRunsOutAt16384Bytes) {
  struct Open {
    int height, width, shadow;
    bool opens;
  };
  // A 24 x 78 window keeps 6 + 2 x 1872 = 3750 bytes; four keep 15000.
  const Open big{24, 78, 0, true};
  struct {
    std::vector<Open> opens;
  } cases[] = {
      {{big, big, big, big, {13, 53, 0, false}, {13, 52, 0, true}}},  // 1384 would reach 16384; 1358 does not
      {{big, big, big, big, {12, 52, 2, false}, {12, 51, 2, true}}},  // a shadow saves 13 x 53 cells
      {{big, big, big, big, {23, 77, 1, false}}},
  };
  for (const auto& c : cases) {
    Console console;
    int open = 0;
    for (const Open& o : c.opens) {
      SCOPED_TRACE(::testing::Message() << o.height << "x" << o.width << " after " << open);
      const int result = open_window(console, 1, 2, o.height, o.width, 0x07, 1, o.shadow, 0);
      EXPECT_EQ(result == 0, o.opens);
      if (result == 0) ++open;
      EXPECT_EQ(static_cast<int>(console.windows.size()), open);
    }
  }
  // Closing gives its bytes back.
  Console console;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(open_window(console, 1, 2, 24, 78, 0x07, 1, 0, 0), 0);
  ASSERT_NE(open_window(console, 1, 2, 13, 53, 0x07, 1, 0, 0), 0);
  ASSERT_EQ(close_window(console, 0), 0);
  EXPECT_EQ(open_window(console, 1, 2, 13, 53, 0x07, 1, 0, 0), 0);
}

TEST(OpenWindow, ClearsFromTheCentreOutwardsAtItsSpeed) {
  Console console;
  fill_pattern(console.screen);
  std::vector<ScreenSnapshot> steps;
  std::vector<double> sleeps;
  std::vector<std::string> frames;
  console.host.sleep = [&](double seconds) {
    sleeps.push_back(seconds);
    steps.push_back(console.screen.peek_snapshot());
  };
  console.host.log_frame = [&](std::string_view frame) { frames.emplace_back(frame); };

  ASSERT_EQ(open_window(console, 12, 10, 3, 60, 0x02, 3, 0, -1), 0);
  // 29 columns from the centre to the left edge at three a step: 11 steps.
  ASSERT_EQ(steps.size(), 11u);
  for (double s : sleeps) EXPECT_NEAR(s, 20 * seconds_per_unit, 1e-9);
  struct {
    int step, top, left, bottom, right;
  } cleared[] = {{0, 13, 39, 13, 40}, {1, 12, 36, 14, 43}, {9, 12, 12, 14, 67}, {10, 12, 10, 14, 69}};
  for (const auto& c : cleared) {
    SCOPED_TRACE(c.step);
    const ScreenCells& cells = steps[static_cast<std::size_t>(c.step)].cells;
    for (int row = 11; row <= 15; ++row) {
      for (int column = 8; column <= 71; ++column) {
        const bool blank = cells[cell_index(row, column)] == Cell{0x20, 0x02};
        ASSERT_EQ(blank, inside(row, column, c.top, c.left, c.bottom, c.right)) << row << "," << column;
      }
    }
  }

  // Closing: rings from the outside in with the pause between them. The
  // kit's steps are never holds of the screen log, however long.
  sleeps.clear();
  ASSERT_EQ(close_window(console, 1000), 0);
  EXPECT_EQ(sleeps.size(), 1u);  // two rings for three rows
  ASSERT_EQ(open_window(console, 5, 10, 9, 20, 0x02, 3, 2, 1000), 0);
  sleeps.clear();
  ASSERT_EQ(close_window(console, -1), 0);
  EXPECT_EQ(sleeps.size(), 4u);  // 10 rows with the shadow: five rings
  for (double s : sleeps) EXPECT_NEAR(s, 20 * seconds_per_unit, 1e-9);
  EXPECT_TRUE(frames.empty());
}

TEST(PrintAt, RunsOnPastTheLastColumnAndClampsItsPlace) {
  struct Put {
    int row, column;
    char character;
  };
  struct {
    int row, column;
    std::string text;
    int attribute;
    std::vector<Put> expected;
  } cases[] = {
      {13, 79, "ABCD", 0x0E, {{13, 79, 'A'}, {13, 80, 'B'}, {14, 1, 'C'}, {14, 2, 'D'}}},
      {25, 79, "ABCD", 0x0E, {{25, 79, 'A'}, {25, 80, 'B'}}},  // stops at the end of the screen
      {5, 0, "AB", 0x0F, {{5, 80, 'A'}, {6, 1, 'B'}}},         // column 0 is the last column
      {30, 1, "AB", 0x0F, {{25, 1, 'A'}, {25, 2, 'B'}}},       // row 30 is the last row
      {0, 81, "AB", 0x0F, {{25, 80, 'A'}}},
      {-4, -4, "A", 0x0F, {{25, 80, 'A'}}},
      {3, 3, "AB", -1, {{3, 3, 'A'}, {3, 4, 'B'}}},             // attributes kept
      {3, 3, "", 0x0F, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column << " " << c.text);
    Console console;
    fill_pattern(console.screen);
    ScreenCells expected = console.screen.peek_snapshot().cells;
    for (const Put& p : c.expected) {
      Cell& cell = expected[cell_index(p.row, p.column)];
      cell.character = static_cast<std::uint8_t>(p.character);
      if (c.attribute >= 0) cell.attribute = static_cast<std::uint8_t>(c.attribute);
    }
    print_at(console, c.row, c.column, c.text, c.attribute);
    EXPECT_TRUE(console.screen.peek_snapshot().cells == expected);
  }
}

TEST(MakeAttribute, BlinkBitFromForegroundSixteen) {
  struct {
    int foreground, background, expected;
  } cases[] = {
      {2, 0, 0x02}, {14, 0, 0x0E}, {142, 0, 0x8E}, {15, 1, 0x1F}, {15, 5, 0x5F},
      {30, 1, 0x9E}, {16, 0, 0x90}, {0, 9, 0x90}, {5, 17, 0x15}, {0x1FF, 0, 0xFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(make_attribute(c.foreground, c.background), c.expected) << c.foreground << "," << c.background;
}

// The text helper and the box make the cell's byte: the foreground's colour
// in bits 0-3, 16 and up blinking, the background above. The window kit
// agrees with them for the colours 0 to 15.
TEST(AttributeByte, OneRuleForTheTextHelperAndTheBox) {
  for (int foreground = 0; foreground <= 31; ++foreground) {
    for (int background = 0; background <= 15; ++background) {
      SCOPED_TRACE(::testing::Message() << foreground << " on " << background);
      const int expected = ((background * 16) & 0xF0) | (foreground >= 16 ? 0x80 : 0) | foreground % 16;
      EXPECT_EQ(attribute_byte(foreground, background), expected);
      if (foreground < 16) {
        EXPECT_EQ(make_attribute(foreground, background), expected);
      }
      EXPECT_EQ(text_attribute(foreground, background), expected);
      if (background > 7) continue;  // a box takes backgrounds 0 to 7
      Console console;
      draw_box(console, {.top = 2, .left = 2, .bottom = 4, .right = 6, .fore = foreground, .back = background});
      EXPECT_EQ(read_cell(console.screen, 3, 4).attribute, expected);  // the box's blank inside
    }
  }
}

TEST(DelayUnits, HoldsLogAFrameAndWaitsFlushBeforeSleeping) {
  struct {
    double scale;
    int count;
    std::vector<std::string> events;
    double seconds;
  } cases[] = {
      {1.0, 1000, {"frame pause 1000", "flush", "sleep"}, 1000 * seconds_per_unit},
      {1.0, 999, {"flush", "sleep"}, 999 * seconds_per_unit},
      {0.5, 2000, {"frame pause 2000", "flush", "sleep"}, 1000 * seconds_per_unit},  // the count before scaling
      {1.0, 0, {}, 0},
      {1.0, -5, {}, 0},
      {0.0, 3000, {"frame pause 3000"}, 0},  // scaled to nothing: no flush, no sleep
      {0.0, 20, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " at " << c.scale);
    Console console;
    console.delay_scale = c.scale;
    RecordingHost host;
    attach(console, host);
    delay_units(console, c.count);
    EXPECT_EQ(host.events, c.events);
    if (!host.sleeps.empty()) {
      EXPECT_NEAR(host.sleeps[0], c.seconds, 1e-9);
    }
  }
}

TEST(ConsoleHost, BellTonesAndMouse) {
  struct {
    double scale, ticks;
    std::vector<std::string> events;
    double seconds;
  } cases[] = {
      {1.0, 0.5, {"tone 1400"}, 0.5 / (1193182.0 / 65536.0)},
      {2.0, 0.5, {"tone 1400"}, 1.0 / (1193182.0 / 65536.0)},
      {0.0, 0.5, {}, 0},  // a tone scaled to nothing is not played
  };
  for (const auto& c : cases) {
    Console console;
    console.delay_scale = c.scale;
    RecordingHost host;
    attach(console, host);
    console_tone(console, 1400, c.ticks);
    EXPECT_EQ(host.events, c.events);
    if (!host.tones.empty()) {
      EXPECT_NEAR(host.tones[0], c.seconds, 1e-12);
    }
  }
  Console console;
  RecordingHost host;
  attach(console, host);
  console_bell(console);
  EXPECT_EQ(host.events, std::vector<std::string>{"bell"});
  EXPECT_EQ(mouse_reset(console), 0);
}

TEST(PrintField, APublishedTextIsWholeAgainAfterAWindowCoveredIt) {
  // A text published after a window opened over the field is drawn with
  // the field's front and blanks, over the window's cells.
  Console console;
  const Cell blank{0x20, 0x0F};
  std::vector<Cell> front{blank};
  for (const char byte : std::string("Comparing 025551234 Against ")) front.push_back(Cell{static_cast<std::uint8_t>(byte), 0x0E});
  print_field(console, 13, 11, front, "0299990000", 0x0E, 58, blank);
  ASSERT_EQ(open_window(console, 12, 10, 3, 60, 0x02, 3, 0, 0), 0);
  ASSERT_TRUE(LivePublisher(console.screen).publish("025551234"));
  EXPECT_EQ(screen_text(console.screen, 13, 11, 58), " Comparing 025551234 Against 025551234" + std::string(20, ' '));
  std::vector<std::uint8_t> attributes{0x0F};
  attributes.resize(38, 0x0E);
  attributes.resize(58, 0x0F);
  EXPECT_EQ(screen_attributes(console.screen, 13, 11, 58), attributes);
  // Clamped as print_at is: row 0 is the last row.
  print_field(console, 0, 1, {}, "last row", 0x1F, 10, blank);
  EXPECT_EQ(screen_text(console.screen, 25, 1, 10), "last row  ");
}

}  // namespace
}  // namespace telward::support
