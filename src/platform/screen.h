// The host's text screen: 80 x 25 cells of character byte and attribute byte,
// a cursor and a current colour. It stands in for the PC's text screen
// memory; the console code draws into it and the terminal renderer and screen
// log read it. One lock guards it, because the on-screen clock writes from
// the timer thread.
//
// Every operation here takes the lock itself and may be called from any
// thread. Rows and columns count from 1; operations ignore cells outside the
// screen rather than fail.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

namespace telward {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;

struct Cell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenCells = std::array<Cell, screen_rows * screen_columns>;

// The screen's lock. It is held only while a few cells are written or the
// screen is copied, so a waiter spins, and gives up the processor while the
// wait goes on; taking a free lock costs one atomic exchange, which matters
// to a loop that writes the screen once for every list line.
struct ScreenLock {
  std::atomic<bool> held{false};
  void lock() noexcept {
    int spins = 0;
    while (held.exchange(true, std::memory_order_acquire)) {
      while (held.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  bool try_lock() noexcept {
    return !held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { held.store(false, std::memory_order_release); }
};

struct Screen {
  ScreenCells cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  std::uint8_t colour = 0x07;        // attribute of writes at the cursor
  std::uint8_t video_mode = 3;       // 80 x 25 colour text; the clock draws only in text modes
  std::uint16_t segment = 0xB800;    // colour text screen segment
  std::uint32_t damaged_rows = 0;    // bit r-1 set: row r changed since the last snapshot
  std::uint64_t changes = 0;         // counts the writes that changed a cell
  mutable ScreenLock lock;
};

// What the renderer and the screen log take from the screen: a copy made
// under the lock.
struct ScreenSnapshot {
  ScreenCells cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  std::uint32_t damaged_rows = 0;
};

inline constexpr bool on_screen(int row, int column) {
  return row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns;
}
inline constexpr int cell_index(int row, int column) { return (row - 1) * screen_columns + (column - 1); }

Cell read_cell(const Screen& screen, int row, int column);  // a blank cell off the screen
void write_cell(Screen& screen, int row, int column, Cell cell);
void write_attribute(Screen& screen, int row, int column, std::uint8_t attribute);

// Direct writes into screen memory from (row, column) on, running into the
// next row past the last column and stopping at the end of the screen.
// attribute < 0 keeps the cells' attributes. The cursor does not move.
void write_direct(Screen& screen, int row, int column, std::string_view text, int attribute);
// `count` copies of `character` written the same way.
void fill_direct(Screen& screen, int row, int column, int count, std::uint8_t character, int attribute);
// What a field's last write_field left, kept by the field's writer from
// one write to the next. A fresh memo knows nothing.
struct FieldMemo {
  bool known = false;
  std::uint64_t changes = 0;     // the screen's count of changes after that write
  std::size_t start = 0;         // its first cell, its front's size, its width
  std::size_t front_size = 0;
  int width = 0;
  std::uint8_t attribute = 0;    // its text's attribute and its blank
  Cell blank;
  bool short_text = false;       // its text took the short way (16 cells)
};

// A field of `width` cells written the same way from (row, column): the
// `front` cells, then the bytes of `text` as cells in `attribute`, then
// `blank` cells to the field's end (a longer text runs on past it). It
// leaves what filling the field with blanks and then writing the front and
// the text over them would leave, but in one hold of the lock, so that the
// renderer never sees the field half done, and each cell is compared and
// stored once: only rows whose cells change are marked.
//
// `memo` is the field's own: while the front stays the same and no cell of
// the screen changed since the field's last write, only the cells its text
// may take are written again. A writer that changes the front's cells
// starts a fresh memo.
void write_field(Screen& screen, int row, int column, std::span<const Cell> front, std::string_view text,
                 std::uint8_t attribute, int width, Cell blank, FieldMemo& memo);

// Writes at the cursor in the current colour, moving the cursor right; past
// the last column it goes on at column 1 of the next row (it stays on the
// last row at the end of the screen).
void write_at_cursor(Screen& screen, std::string_view text);
void set_cursor(Screen& screen, int row, int column);
void set_cursor_visible(Screen& screen, bool visible);
void set_colour(Screen& screen, std::uint8_t attribute);
std::uint8_t current_colour(const Screen& screen);

// Every cell blank in `attribute`, the current colour `attribute`, the
// cursor to row 1, column 1.
void clear_screen(Screen& screen, std::uint8_t attribute);

// Copies the screen and clears its damage marks.
ScreenSnapshot take_snapshot(Screen& screen);
// Copies the screen and leaves the damage marks alone.
ScreenSnapshot peek_snapshot(const Screen& screen);

}  // namespace telward
