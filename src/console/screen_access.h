// Cell writes for console code that already holds the screen's lock: the
// window kit and the clock change many cells at once and must not be seen
// half done by the renderer or interleaved with the clock's timer thread.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace telward::console_detail {

inline constexpr int screen_cell_count = screen_rows * screen_columns;

// Puts a cell by its index (0-based, row by row) and marks its row changed
// when it did change. Indexes off the screen are ignored.
inline void put_locked(Screen& screen, int index, Cell cell) {
  if (index < 0 || index >= screen_cell_count) return;
  Cell& target = screen.cells[index];
  if (target == cell) return;
  target = cell;
  screen.damaged_rows |= 1u << (index / screen_columns);
  ++screen.changes;
}

inline void put_locked(Screen& screen, int row, int column, Cell cell) {
  if (on_screen(row, column)) put_locked(screen, cell_index(row, column), cell);
}

inline Cell get_locked(const Screen& screen, int row, int column) {
  return on_screen(row, column) ? screen.cells[cell_index(row, column)] : Cell{};
}

// Attribute byte of a foreground (0-15, 16-31 blinking) on a background.
inline std::uint8_t colour_attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background & 15) * 16) | ((foreground & 16) ? 0x80 : 0) | (foreground & 15));
}

}  // namespace telward::console_detail
