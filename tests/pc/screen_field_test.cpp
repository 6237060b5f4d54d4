// ScreenWrite::field: one field written at once leaves exactly what blanking the
// field and then writing its front and its text one cell at a time leaves,
// marks exactly the rows that changed, and stays exact when other writes
// come between two of its writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/screen.h"

namespace telward {
namespace {

struct FieldCase {
  int row, column;
  std::vector<Cell> front;
  std::string text;
  std::uint8_t attribute;
  int width;
  Cell blank;
};

std::string describe(const FieldCase& c) {
  return "row " + std::to_string(c.row) + " column " + std::to_string(c.column) + " front " +
         std::to_string(c.front.size()) + " text " + std::to_string(c.text.size()) + " width " +
         std::to_string(c.width);
}

// The field the long way: blanks over the field, then the front and the
// text, one cell or one put_text at a time, running on from row to row.
void write_field_the_long_way(Screen& screen, const FieldCase& c) {
  const int start = cell_index(c.row, c.column);
  auto put = [&](int offset, Cell cell) {
    const int index = start + offset;
    if (index < screen_rows * screen_columns)
      ScreenWrite(screen).put(index / screen_columns + 1, index % screen_columns + 1, cell);
  };
  for (int i = 0; i < c.width; ++i) put(i, c.blank);
  for (std::size_t i = 0; i < c.front.size(); ++i) put(static_cast<int>(i), c.front[i]);
  const int text_index = start + static_cast<int>(c.front.size());
  if (text_index < screen_rows * screen_columns)
    ScreenWrite(screen).put_text(text_index / screen_columns + 1, text_index % screen_columns + 1, c.text, c.attribute);
}

std::uint32_t rows_that_differ(const ScreenCells& a, const ScreenCells& b) {
  std::uint32_t rows = 0;
  for (int i = 0; i < screen_rows * screen_columns; ++i)
    if (!(a[i] == b[i])) rows |= 1u << (i / screen_columns);
  return rows;
}

Cell random_cell(std::mt19937& random) {
  // Few distinct values, so that a field often leaves cells as they were.
  return Cell{static_cast<std::uint8_t>("  0123AB\x00\xFF"[random() % 10]), static_cast<std::uint8_t>(random() % 3 + 0x0E)};
}

std::string random_text(std::mt19937& random, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += "0123456789 \r\x00\xB3"[random() % 14];
  return text;
}

void fill_randomly(Screen& screen, std::mt19937& random) {
  for (int row = 1; row <= screen_rows; ++row)
    for (int column = 1; column <= screen_columns; ++column) ScreenWrite(screen).put(row, column, random_cell(random));
}

// Writes the field both ways on two copies of the same screen and compares
// the cells and the rows marked.
void expect_same_as_the_long_way(Screen& screen, Screen& reference, const FieldCase& c) {
  const ScreenCells before = screen.peek_snapshot().cells;
  screen.take_snapshot();  // clears the marks
  ScreenWrite(screen).field(c.row, c.column, c.front, c.text, c.attribute, c.width, c.blank);
  write_field_the_long_way(reference, c);
  const ScreenSnapshot after = screen.peek_snapshot();
  const ScreenCells expected = reference.peek_snapshot().cells;
  for (int i = 0; i < screen_rows * screen_columns; ++i) {
    ASSERT_EQ(after.cells[i].character, expected[i].character) << describe(c) << ", cell " << i;
    ASSERT_EQ(after.cells[i].attribute, expected[i].attribute) << describe(c) << ", cell " << i;
  }
  EXPECT_EQ(after.damaged_rows, rows_that_differ(before, after.cells)) << describe(c);
}

TEST(WriteField, LeavesWhatBlanksThenFrontThenTextLeave) {
  std::mt19937 random(1994);
  for (int round = 0; round < 250; ++round) {
    Screen screen, reference;
    std::mt19937 fill(static_cast<unsigned>(round));
    fill_randomly(screen, fill);
    fill.seed(static_cast<unsigned>(round));
    fill_randomly(reference, fill);
    FieldCase c;
    // Rows and columns near the ends of rows and of the screen come often.
    c.row = round % 4 == 0 ? screen_rows : static_cast<int>(random() % screen_rows) + 1;
    c.column = round % 3 == 0 ? screen_columns - static_cast<int>(random() % 30)
                              : static_cast<int>(random() % screen_columns) + 1;
    c.front.resize(random() % 35);
    for (Cell& cell : c.front) cell = random_cell(random);
    c.text = random_text(random, random() % 40);
    c.attribute = static_cast<std::uint8_t>(random());
    c.width = static_cast<int>(random() % 90) - 5;
    c.blank = random_cell(random);
    expect_same_as_the_long_way(screen, reference, c);
    if (HasFatalFailure()) return;
  }
}

TEST(WriteField, StaysExactFromLineToLineWithOtherWritesBetween) {
  // The progress line's way: one front, one attribute, one blank, a new
  // text each time, and now and then another write on the screen (into the
  // field or anywhere else) between two of the field's writes.
  std::mt19937 random(2150);
  Screen screen, reference;
  FieldCase c;
  c.row = 13;
  c.column = 11;
  c.front.assign(1, Cell{0x20, 0x0F});
  for (const char byte : std::string("Comparing 025551234 Against ")) c.front.push_back(Cell{static_cast<std::uint8_t>(byte), 0x0E});
  c.attribute = 0x0E;
  c.width = 58;
  c.blank = Cell{0x20, 0x0F};
  for (int line = 0; line < 800; ++line) {
    const int length = line % 50 == 0 ? static_cast<int>(random() % 45) : 8 + static_cast<int>(random() % 7);
    c.text = random_text(random, static_cast<std::size_t>(length));
    switch (random() % 12) {
      case 0: {  // a cell of the field changed by someone else
        const int column = c.column + static_cast<int>(random() % 60);
        const Cell cell = random_cell(random);
        ScreenWrite(screen).put(c.row, column, cell);
        ScreenWrite(reference).put(c.row, column, cell);
        break;
      }
      case 1: {  // a write elsewhere (the clock's row)
        const std::string time = random_text(random, 10);
        ScreenWrite(screen).put_text(9, 58, time, 0x5F);
        ScreenWrite(reference).put_text(9, 58, time, 0x5F);
        break;
      }
      case 2:
        if (random() % 20 == 0) {
          ScreenWrite(screen).clear(0x07);
          ScreenWrite(reference).clear(0x07);
        }
        break;
      default:
        break;
    }
    expect_same_as_the_long_way(screen, reference, c);
    if (HasFatalFailure()) return;
  }
}

TEST(WriteField, AFieldOffTheScreenWritesNothing) {
  Screen screen;
  const ScreenCells before = screen.peek_snapshot().cells;
  const std::vector<Cell> front{Cell{'x', 0x1F}};
  ScreenWrite(screen).field(0, 5, front, "text", 0x1F, 10, Cell{0x20, 0x07});
  ScreenWrite(screen).field(5, 81, front, "text", 0x1F, 10, Cell{0x20, 0x07});
  EXPECT_EQ(rows_that_differ(before, screen.peek_snapshot().cells), 0u);
}

}  // namespace
}  // namespace telward
