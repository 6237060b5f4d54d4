// Colour attributes and the on-screen clock: its text for a tick count, its
// configuration, placement, update interval and switching.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console_support.h"

namespace telward::support {
namespace {

TEST(TextAttribute, ForegroundSixteenAndUpBlinks) {
  struct {
    int foreground, background, expected;
  } cases[] = {
      {15, 5, 0x5F}, {30, 1, 0x9E}, {0, 9, 0x90}, {15, 1, 0x1F}, {16, 0, 0x80}, {31, 7, 0xFF}, {7, 16, 0x07},
      {142, 0, 0x0E},  // only bit 4 of the foreground blinks here
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_attribute(c.foreground, c.background), c.expected) << c.foreground << "," << c.background;
}

TEST(ClockText, FromTheTickCount) {
  constexpr std::uint32_t hour = 32771, minute = 546, second = 9;
  struct {
    bool hour24, seconds;
    std::uint32_t ticks;
    std::string expected;
  } cases[] = {
      {0, 1, 0, "12:00:00am"},
      {0, 1, 1, "12:00:00am"},
      {0, 1, 2 * 13 * hour, " 1:00:00pm"},
      {0, 1, 2 * 12 * hour, "12:00:00pm"},
      {0, 1, 2 * (9 * hour + 58 * minute + 7 * second), " 9:58:07am"},
      {0, 1, 2 * (11 * hour + 59 * minute + 59 * second), "11:59:59am"},
      {0, 0, 2 * (9 * hour + 58 * minute), " 9:58am"},
      {0, 0, 2 * 23 * hour, "11:00pm"},
      {1, 1, 2 * (13 * hour + 5 * minute + 7 * second), "13:05:07"},
      {1, 1, 0, " 0:00:00"},
      {1, 0, 2 * (13 * hour + 5 * minute), "13:05"},
      // Carries: 545 left over gives second 60, and a remainder of 32770
      // gives minute 60; an hour of 24 is midnight.
      {0, 1, 2 * (59 * minute + 545), " 1:00:00am"},
      {1, 1, 2 * (23 * hour + 32770), " 0:00:01"},
      {0, 1, 2 * (23 * hour + 32770), "12:00:01am"},
  };
  for (const auto& c : cases) {
    Console console;
    clock_configure(console, {.hour24 = c.hour24, .seconds = c.seconds, .interval = 0, .row = 9, .column = 58,
                              .attribute = 0x5F});
    EXPECT_EQ(clock_text(console.clock, c.ticks), c.expected) << c.ticks;
  }
}

TEST(ClockConfigure, LengthSuffixIntervalAndPlace) {
  struct {
    bool hour24, seconds;
    int interval, row, column, attribute;
    int length, suffix_place, expected_interval, expected_row, expected_column;
    std::uint8_t expected_attribute;
  } cases[] = {
      {0, 1, 0, 9, 58, 0x5F, 10, 9, 9, 9, 58, 0x5F},
      {1, 1, 300, 9, 58, 0x5F, 8, 0, 255, 9, 58, 0x5F},
      {0, 0, -1, 9, 58, 0x5F, 7, 6, 255, 9, 58, 0x5F},
      {1, 0, 1, 9, 58, 0x5F, 5, 0, 1, 9, 58, 0x5F},
      {0, 1, 255, 0, 0, 0x15F, 10, 9, 255, 1, 0, 0x5F},  // row 0 and column 0: row 1, aligned right
      {0, 1, 256, 0, 5, 0x07, 10, 9, 255, 0, 5, 0x07},   // only both 0 move the row
      {0, 1, 9, 265, 258, 0x07, 10, 9, 9, 9, 2, 0x07},   // low bytes of row and column
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hour24 << c.seconds << " interval " << c.interval);
    Console console;
    clock_configure(console, {.hour24 = c.hour24, .seconds = c.seconds, .interval = c.interval, .row = c.row,
                              .column = c.column, .attribute = c.attribute});
    const ClockState& clock = console.clock;
    EXPECT_EQ(clock.length, c.length);
    EXPECT_EQ(clock.suffix_place, c.suffix_place);
    EXPECT_EQ(clock.show_seconds, c.seconds);
    EXPECT_EQ(clock.interval, c.expected_interval);
    EXPECT_EQ(clock.row, c.expected_row);
    EXPECT_EQ(clock.column, c.expected_column);
    EXPECT_EQ(clock.attribute, c.expected_attribute);
    EXPECT_FALSE(clock.on);
  }
}

TEST(ClockSwitch, ShowsTheClockAtItsPlaceFromTheFirstTick) {
  struct {
    bool hour24, seconds;
    int row, column;
    int shown_row, shown_column;
    std::string text;
  } cases[] = {
      {0, 1, 9, 58, 9, 58, "12:00:00am"},
      {0, 1, 0, 0, 1, 70, "12:00:00am"},  // ends one column short of the right edge
      {1, 0, 9, 0, 9, 75, " 0:00"},
      {0, 0, 25, 0, 25, 73, "12:00am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
    Console console;
    fill_pattern(console.screen);
    const ScreenSnapshot before = console.screen.take_snapshot();
    clock_configure(console, {.hour24 = c.hour24, .seconds = c.seconds, .interval = 0, .row = c.row,
                              .column = c.column, .attribute = 0x5F});
    clock_switch(console, 1);
    EXPECT_TRUE(console.screen.peek_snapshot().cells == before.cells);  // nothing until the first tick
    EXPECT_TRUE(clock_tick(console, 0));

    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(screen_text(console.screen, c.shown_row, c.shown_column, length), c.text);
    EXPECT_EQ(screen_attributes(console.screen, c.shown_row, c.shown_column, length), repeated(length, 0x5F));
    ScreenCells expected = before.cells;
    for (int i = 0; i < length; ++i)
      expected[cell_index(c.shown_row, c.shown_column + i)] = Cell{static_cast<std::uint8_t>(c.text[i]), 0x5F};
    EXPECT_TRUE(console.screen.peek_snapshot().cells == expected);
    EXPECT_EQ(console.screen.peek_snapshot().damaged_rows, 1u << (c.shown_row - 1));
  }
}

TEST(ClockTick, UpdatesEveryIntervalTicks) {
  struct {
    int interval, effective;
  } cases[] = {{0, 9}, {300, 255}, {1, 1}, {18, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Console console;
    clock_configure(console, {.hour24 = false, .seconds = true, .interval = c.interval, .row = 9, .column = 58,
                              .attribute = 0x5F});
    EXPECT_FALSE(clock_tick(console, 0));  // off: nothing
    clock_switch(console, 1);
    std::vector<int> updates, expected;
    for (int tick = 1; tick <= 600; ++tick)
      if (clock_tick(console, static_cast<std::uint32_t>(tick))) updates.push_back(tick);
    for (int tick = 1; tick <= 600; tick += c.effective) expected.push_back(tick);
    EXPECT_EQ(updates, expected);
  }
}

TEST(ClockTick, GraphicsModesWriteNothingButTheCountdownRestarts) {
  struct {
    std::uint8_t mode;
    bool text;
  } modes[] = {{0, true}, {1, true}, {2, true}, {3, true}, {7, true}, {4, false}, {6, false}, {0x13, false}};
  for (const auto& m : modes) {
    SCOPED_TRACE(int{m.mode});
    Console console;
    clock_configure(console, {.hour24 = false, .seconds = true, .interval = 3, .row = 9, .column = 58,
                              .attribute = 0x5F});
    clock_switch(console, 1);
    ScreenWrite(console.screen).set_video_mode(m.mode);
    ScreenWrite(console.screen).put(9, 58, Cell{'#', 0x01});
    EXPECT_EQ(clock_tick(console, 0), m.text);
    EXPECT_EQ(read_cell(console.screen, 9, 58), (m.text ? Cell{'1', 0x5F} : Cell{'#', 0x01}));
    // Back in text mode two ticks later: still waiting for the interval.
    ScreenWrite(console.screen).set_video_mode(3);
    EXPECT_FALSE(clock_tick(console, 0));
    EXPECT_FALSE(clock_tick(console, 0));
    EXPECT_TRUE(clock_tick(console, 0));
    EXPECT_EQ(read_cell(console.screen, 9, 58), (Cell{'1', 0x5F}));
  }
}

TEST(ClockSwitch, OffBlanksTheCellsAndRepeatsDoNothing) {
  Console console;
  fill_pattern(console.screen);
  clock_configure(console, {.hour24 = false, .seconds = false, .interval = 0, .row = 9, .column = 58,
                            .attribute = 0x5F});
  clock_switch(console, 1);
  ASSERT_TRUE(clock_tick(console, 0));
  clock_switch(console, 1);                 // already on: the countdown is not restarted
  EXPECT_FALSE(clock_tick(console, 0));

  clock_switch(console, 0);
  EXPECT_FALSE(console.clock.on);
  EXPECT_EQ(screen_text(console.screen, 9, 58, 7), "       ");
  EXPECT_EQ(screen_attributes(console.screen, 9, 58, 7), repeated(7, 0x5F));
  EXPECT_NE(read_cell(console.screen, 9, 65), (Cell{0x20, 0x5F}));
  EXPECT_FALSE(clock_tick(console, 0));

  ScreenWrite(console.screen).put(9, 58, Cell{'Q', 0x01});
  clock_switch(console, 0);                 // already off: cells stay
  EXPECT_EQ(read_cell(console.screen, 9, 58), (Cell{'Q', 0x01}));
}

}  // namespace
}  // namespace telward::support
