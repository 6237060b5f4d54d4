// The host's text screen: 80 x 25 cells of character byte and attribute byte,
// a cursor and a current colour. It stands in for the PC's text screen
// memory.
//
// Who owns what: docs/architecture.md (the screen's cells). A ScreenWrite
// batch holds the screen's lock for its lifetime and marks every changed
// row in one place. One lock guards the screen, because the on-screen clock
// writes from the host's timer thread.
//
// The screen has one live field (the screening window's progress line): its
// text is published without the lock (LivePublisher, live_text.h) and
// drawn into the cells when the lock is next taken, by a batch or a
// snapshot, before anything else. So whoever looks sees the screen as drawn
// up to that moment, and a text no one looked at is never drawn.
//
// Rows and columns count from 1; writes to cells outside the screen are
// ignored rather than failed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "pc/live_text.h"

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

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Copies the screen and clears its damage marks.
  ScreenSnapshot take_snapshot();
  // Copies the screen and leaves the damage marks alone.
  ScreenSnapshot peek_snapshot();
  // True when a row changed since the last take_snapshot.
  bool damaged();
  // A copy of the cells taken without the lock, with the live text drawn in
  // when it is not being written: only for the stop-signal handler, which
  // may take no lock and accepts a clock cell caught mid-update.
  ScreenCells cells_without_lock() const;

 private:
  friend class ScreenWrite;
  friend class LivePublisher;

  // The screen's lock, taken with the live text drawn: the only way to the
  // cells, for batches and snapshots alike.
  class Hold {
   public:
    explicit Hold(Screen& screen) : guard_(screen.lock_) {
      screen.mark_rows(screen.draw_live_text(screen.cells_, screen.live_text_drawn_, true));
    }

   private:
    std::lock_guard<std::mutex> guard_;
  };

  // Where the live field is and what it holds besides its text.
  struct LiveField {
    int start = 0;                              // its first cell
    std::array<Cell, screen_columns> front{};   // its front, front_size cells
    std::size_t front_size = 0;
    std::uint8_t attribute = 0;
    int width = 0;
    Cell blank;
  };

  // Draws the live text into `cells` when one was published after the one
  // counted `drawn` (and counts it); returns the rows changed. A caller that
  // may not wait gets nothing drawn while a text is being written.
  std::uint32_t draw_live_text(ScreenCells& cells, std::uint32_t& drawn, bool wait) const;
  void store(int index, Cell cell);
  void mark_rows(std::uint32_t rows) { damaged_rows_ |= rows; }

  ScreenCells cells_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  std::uint8_t colour_ = 0x07;       // attribute of writes at the cursor
  std::uint8_t video_mode_ = 3;      // 80 x 25 colour text; the clock draws only in text modes
  std::uint32_t damaged_rows_ = 0;   // bit r-1 set: row r changed since the last snapshot
  LiveField live_field_;             // set by its writer's thread, under the lock
  std::ptrdiff_t live_room_ = -1;    // the longest text it takes without running on; -1: no live field
  LiveText live_text_;
  std::uint32_t live_text_drawn_ = 0;  // the live text's count when it was last drawn
  std::mutex lock_;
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


// The live field's publisher, for the thread that set the field: it reads
// the room the field leaves once, when made after ScreenWrite::live_field,
// so that publishing a text that fits is one compare and a few stores.
// publish makes `text` the live field's text, drawn when someone next looks,
// and returns true; or returns false, with nothing changed, when the screen
// had no live field or the text does not fit in the field's width (the
// writer then sets the field again with ScreenWrite::live_field, and makes a
// new publisher). A text that fits leaves the same cells as any other that
// fits, so a text no one looked at may be skipped; one that runs on past the
// width leaves cells that a later text does not cover, and is drawn at once.
class LivePublisher {
 public:
  LivePublisher() = default;  // publishes nothing
  explicit LivePublisher(Screen& screen) noexcept
      : text_(&screen.live_text_),
        asked_(&screen.live_text_.asked_mark()),
        room_(screen.live_room_),
        padded_room_(std::min<std::ptrdiff_t>(room_, LiveText::padded_capacity)) {}

  bool publish(std::string_view text) const noexcept {
    if (static_cast<std::ptrdiff_t>(text.size()) > room_) [[unlikely]] return false;
    text_->publish_fitting(text);
    return true;
  }
  // publish, for a line from the reader: one compare decides that a short
  // line fits and is published as two words (LiveText::publish_padded).
  template <PaddedLine Line>
  bool publish_padded(const Line& line) const noexcept {
    if (static_cast<std::ptrdiff_t>(line.size()) > padded_room_) [[unlikely]] return publish(line.text());
    text_->publish_padded(line);
    return true;
  }
  // True when someone looked at the screen since the last text was
  // published, or when there is no live field (so that a writer whose
  // publisher has none draws it): a text offered when this is false may be
  // skipped, provided no pause or hold follows it unpublished.
  bool asked() const noexcept { return asked_->load(std::memory_order_relaxed) != 0; }

 private:
  LiveText* text_ = nullptr;
  // The text's asked-for mark; for a publisher of no screen, one always set.
  inline static const std::atomic<std::uint32_t> always_asked{1};
  const std::atomic<std::uint32_t>* asked_ = &always_asked;
  std::ptrdiff_t room_ = -1;  // at most LiveText::capacity; -1: no live field
  std::ptrdiff_t padded_room_ = -1;  // the room, at most LiveText::padded_capacity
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
  explicit ScreenWrite(Screen& screen) : screen_(screen), hold_(screen) {}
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
  // and the text over them would leave, at once, and marks only rows whose
  // cells change.
  void field(int row, int column, std::span<const Cell> front, std::string_view text, std::uint8_t attribute,
             int width, Cell blank);
  // The same field, made the screen's live field: texts published for it
  // later are drawn into it the same way. It replaces the screen's earlier
  // live field; a field off the screen, or with a front longer than a row,
  // is drawn and leaves the screen without one.
  void live_field(int row, int column, std::span<const Cell> front, std::string_view text, std::uint8_t attribute,
                  int width, Cell blank);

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
  Screen& screen_;
  Screen::Hold hold_;
};

}  // namespace telward
