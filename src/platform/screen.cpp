// The host text screen's cell operations (see screen.h).
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

namespace telward {
namespace {

void mark_row(Screen& screen, int row) { screen.damaged_rows |= 1u << (row - 1); }

void put_locked(Screen& screen, int row, int column, std::uint8_t character, int attribute) {
  Cell& cell = screen.cells[cell_index(row, column)];
  const Cell before = cell;
  cell.character = character;
  if (attribute >= 0) cell.attribute = static_cast<std::uint8_t>(attribute);
  if (!(cell == before)) mark_row(screen, row);
}

}  // namespace

Cell read_cell(const Screen& screen, int row, int column) {
  if (!on_screen(row, column)) return Cell{};
  std::lock_guard guard(screen.lock);
  return screen.cells[cell_index(row, column)];
}

void write_cell(Screen& screen, int row, int column, Cell cell) {
  if (!on_screen(row, column)) return;
  std::lock_guard guard(screen.lock);
  put_locked(screen, row, column, cell.character, cell.attribute);
}

void write_attribute(Screen& screen, int row, int column, std::uint8_t attribute) {
  if (!on_screen(row, column)) return;
  std::lock_guard guard(screen.lock);
  Cell& cell = screen.cells[cell_index(row, column)];
  if (cell.attribute != attribute) {
    cell.attribute = attribute;
    mark_row(screen, row);
  }
}

void write_direct(Screen& screen, int row, int column, std::string_view text, int attribute) {
  if (!on_screen(row, column)) return;
  std::lock_guard guard(screen.lock);
  int index = cell_index(row, column);
  for (const char byte : text) {
    if (index >= screen_rows * screen_columns) break;
    put_locked(screen, index / screen_columns + 1, index % screen_columns + 1,
               static_cast<std::uint8_t>(byte), attribute);
    ++index;
  }
}

void fill_direct(Screen& screen, int row, int column, int count, std::uint8_t character, int attribute) {
  if (!on_screen(row, column)) return;
  std::lock_guard guard(screen.lock);
  int index = cell_index(row, column);
  for (int i = 0; i < count && index < screen_rows * screen_columns; ++i, ++index)
    put_locked(screen, index / screen_columns + 1, index % screen_columns + 1, character, attribute);
}

void write_cells(Screen& screen, int row, int column, std::span<const Cell> cells) {
  static_assert(sizeof(Cell) == 2, "a cell is its two bytes");
  if (!on_screen(row, column)) return;
  constexpr std::size_t total = screen_rows * screen_columns;
  std::size_t index = static_cast<std::size_t>(cell_index(row, column));
  std::size_t count = std::min(cells.size(), total - index);
  const auto* from = reinterpret_cast<const std::uint8_t*>(cells.data());
  std::lock_guard guard(screen.lock);
  // Row by row, so that only the rows that really change are marked.
  while (count > 0) {
    const std::size_t share = std::min(count, screen_columns - index % screen_columns);
    auto* to = reinterpret_cast<std::uint8_t*>(screen.cells.data() + index);
    if (std::memcmp(to, from, share * sizeof(Cell)) != 0) {
      std::memmove(to, from, share * sizeof(Cell));
      mark_row(screen, static_cast<int>(index / screen_columns) + 1);
    }
    index += share;
    from += share * sizeof(Cell);
    count -= share;
  }
}

void write_at_cursor(Screen& screen, std::string_view text) {
  std::lock_guard guard(screen.lock);
  for (const char byte : text) {
    if (on_screen(screen.cursor_row, screen.cursor_column))
      put_locked(screen, screen.cursor_row, screen.cursor_column, static_cast<std::uint8_t>(byte), screen.colour);
    if (++screen.cursor_column > screen_columns) {
      screen.cursor_column = 1;
      if (screen.cursor_row < screen_rows) ++screen.cursor_row;
    }
  }
}

void set_cursor(Screen& screen, int row, int column) {
  std::lock_guard guard(screen.lock);
  screen.cursor_row = row;
  screen.cursor_column = column;
}

void set_cursor_visible(Screen& screen, bool visible) {
  std::lock_guard guard(screen.lock);
  screen.cursor_visible = visible;
}

void set_colour(Screen& screen, std::uint8_t attribute) {
  std::lock_guard guard(screen.lock);
  screen.colour = attribute;
}

std::uint8_t current_colour(const Screen& screen) {
  std::lock_guard guard(screen.lock);
  return screen.colour;
}

void clear_screen(Screen& screen, std::uint8_t attribute) {
  std::lock_guard guard(screen.lock);
  for (Cell& cell : screen.cells) cell = Cell{0x20, attribute};
  screen.damaged_rows = (1u << screen_rows) - 1;
  screen.colour = attribute;
  screen.cursor_row = 1;
  screen.cursor_column = 1;
}

ScreenSnapshot take_snapshot(Screen& screen) {
  std::lock_guard guard(screen.lock);
  ScreenSnapshot copy{screen.cells, screen.cursor_row, screen.cursor_column, screen.cursor_visible,
                      screen.damaged_rows};
  screen.damaged_rows = 0;
  return copy;
}

ScreenSnapshot peek_snapshot(const Screen& screen) {
  std::lock_guard guard(screen.lock);
  return ScreenSnapshot{screen.cells, screen.cursor_row, screen.cursor_column, screen.cursor_visible,
                        screen.damaged_rows};
}

}  // namespace telward
