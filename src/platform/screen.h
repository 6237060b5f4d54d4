// The host's text screen: 80 x 25 cells of character byte and attribute byte,
// a cursor and a current colour. It stands in for the PC's text screen
// memory.
//
// Who may touch the cells: only this module (screen.cpp). Everyone else
// draws through a ScreenWrite batch, which holds the screen's lock for its
// lifetime and marks every changed row in one place, or reads a snapshot
// (the terminal renderer, the screen log). One lock guards the screen,
// because the on-screen clock writes from the host's timer thread.
//
// Rows and columns count from 1; writes to cells outside the screen are
// ignored rather than failed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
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

inline constexpr bool on_screen(int row, int column) {
  return row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns;
}
inline constexpr int cell_index(int row, int column) { return (row - 1) * screen_columns + (column - 1); }

class ScreenWrite;
struct ScreenSnapshot;

// The screen's lock. It is held only while a batch draws (microseconds) or a
// reader copies the screen, so a waiter spins, and gives up the processor
// while the wait goes on. Taking a free lock costs one atomic exchange and
// giving it back one store; a std::mutex costs two library calls, about 55
// instructions more for each list line, whose progress line is one batch.
class ScreenLock {
 public:
  void lock() noexcept {
    int spins = 0;
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

 private:
  friend class ScreenWrite;
  friend ScreenSnapshot take_snapshot(Screen& screen);
  friend ScreenSnapshot peek_snapshot(const Screen& screen);
  friend bool screen_damaged(const Screen& screen);
  friend const ScreenCells& cells_without_lock(const Screen& screen);

  ScreenCells cells_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  std::uint8_t colour_ = 0x07;       // attribute of writes at the cursor
  std::uint8_t video_mode_ = 3;      // 80 x 25 colour text; the clock draws only in text modes
  std::uint32_t damaged_rows_ = 0;   // bit r-1 set: row r changed since the last snapshot
  std::uint64_t changes_ = 0;        // counts the writes that changed a cell
  mutable ScreenLock lock_;
};

// What the renderer and the screen log take from the screen: a copy made
// under the lock.
struct ScreenSnapshot {
  ScreenCells cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  std::uint8_t colour = 0x07;
  std::uint32_t damaged_rows = 0;
};

// Copies the screen and clears its damage marks.
ScreenSnapshot take_snapshot(Screen& screen);
// Copies the screen and leaves the damage marks alone.
ScreenSnapshot peek_snapshot(const Screen& screen);
// True when a row changed since the last take_snapshot.
bool screen_damaged(const Screen& screen);
// The cells as they are, without the lock: only for the stop-signal
// handler, which may take no lock and accepts a clock cell caught
// mid-update.
const ScreenCells& cells_without_lock(const Screen& screen);

// What a field's last ScreenWrite::field left, kept by the field's writer
// from one write to the next. Only the screen fills it in, and only when
// that write took the short way (a text of 9 to 16 cells within one row),
// so a memo can never claim more than the screen knows; a fresh memo knows
// nothing.
class FieldMemo {
 private:
  friend class ScreenWrite;
  const Screen* screen_ = nullptr;   // null: nothing known
  std::uint64_t changes_ = 0;        // the screen's count of changes after that write
  std::size_t start_ = 0;            // its first cell, its front's size, its width
  std::size_t front_size_ = 0;
  int width_ = 0;
  std::uint8_t attribute_ = 0;       // its text's attribute and its blank
  Cell blank_;
};

// The six characters of a rectangle's frame.
struct FrameCharacters {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, vertical, horizontal;
};

// A batch of screen writes: holds the screen's lock from its making to its
// end, so that the renderer, the screen log and the clock's timer thread see
// the batch whole or not at all. Never hold one across a flush, a pause or
// another batch of the same screen: the lock is not recursive.
class ScreenWrite {
 public:
  explicit ScreenWrite(Screen& screen) : screen_(screen), guard_(screen.lock_) {}
  ScreenWrite(const ScreenWrite&) = delete;
  ScreenWrite& operator=(const ScreenWrite&) = delete;

  // A blank cell off the screen.
  Cell cell(int row, int column) const;
  int cursor_row() const { return screen_.cursor_row_; }
  std::uint8_t colour() const { return screen_.colour_; }
  std::uint8_t video_mode() const { return screen_.video_mode_; }

  void put(int row, int column, Cell cell);
  // Text placed straight into the cells from (row, column) on, running into
  // the next row past the last column and stopping at the end of the
  // screen; attribute < 0 keeps the cells' attributes. The cursor stays.
  void put_text(int row, int column, std::string_view text, int attribute);
  // Every cell of the rectangle (rows top..bottom, columns left..right).
  void fill(int top, int left, int bottom, int right, Cell cell);
  // The rectangle's outermost cells: its edges, then its corners.
  void frame(int top, int left, int bottom, int right, const FrameCharacters& characters, std::uint8_t attribute);

  // A field of `width` cells placed like put_text from (row, column): the
  // `front` cells, then the bytes of `text` as cells in `attribute`, then
  // `blank` cells to the field's end (a longer text runs on past it). It
  // leaves what filling the field with blanks and then writing the front
  // and the text over them would leave, but each cell is compared and stored
  // once, so only rows whose cells change are marked.
  //
  // `memo` is the field's own: while the front stays the same and no cell
  // of the screen changed since the field's last write, only the cells its
  // text may take are written again. A writer that changes the front's
  // cells starts a fresh memo.
  void field(int row, int column, std::span<const Cell> front, std::string_view text, std::uint8_t attribute,
             int width, Cell blank, FieldMemo& memo);

  // Writes at the cursor in the current colour, moving the cursor right;
  // past the last column it goes on at column 1 of the next row (it stays
  // on the last row at the end of the screen).
  void write_at_cursor(std::string_view text);
  void set_cursor(int row, int column);
  void set_cursor_visible(bool visible);
  void set_colour(std::uint8_t attribute);
  void set_video_mode(std::uint8_t mode) { screen_.video_mode_ = mode; }
  // Every cell blank in `attribute`, the current colour `attribute`, the
  // cursor to row 1, column 1.
  void clear(std::uint8_t attribute);

 private:
  void store(int index, Cell cell);
  void mark_row(int row);

  Screen& screen_;
  std::lock_guard<ScreenLock> guard_;
};

}  // namespace telward
