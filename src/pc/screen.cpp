// The host text screen's cells and the write batch, the only code that
// touches them (see screen.h).
#include "pc/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace telward {
namespace {

// Keeps a grid of text cells current and records which rows changed since a reader last took them.
// A batch or snapshot begins with a Hold, which locks the screen and draws any newly published
// live text; ScreenWrite then changes cells through store, draw_field or clear, which mark a row
// only when a cell in it really changes. take_snapshot hands out the cells with those marks and
// resets them, while cells_without_lock works on an unlocked copy.
constexpr std::size_t screen_cells = screen_rows * screen_columns;

// Draws a field (see ScreenWrite::field) from cell `start` into `cells`
// and returns the rows it changed, bit r-1 for row r.
std::uint32_t draw_field(ScreenCells& cells, std::size_t start, std::span<const Cell> front, std::string_view text,
                         std::uint8_t attribute, int width, Cell blank) {
  const std::size_t text_start = front.size();
  const std::size_t text_end = text_start + text.size();
  // A negative width counts as zero; cast straight to size_t it would become a huge length. A
  // front of 2, a text of 3 and a width of 10 end in 5 blanks; a text of 12 gives length 14 and no
  // blanks.
  const std::size_t length = std::max(text_end, static_cast<std::size_t>(std::max(width, 0)));
  std::uint32_t rows = 0;
  for (std::size_t i = 0; i < length && start + i < screen_cells; ++i) {
    const Cell cell = i < text_start ? front[i]
                      : i < text_end ? Cell{static_cast<std::uint8_t>(text[i - text_start]), attribute}
                                     : blank;
    Cell& target = cells[start + i];
    if (target == cell) continue;
    target = cell;
    rows |= 1u << ((start + i) / screen_columns);
  }
  return rows;
}

}  // namespace

// ---- The one place that marks damage and draws the live text ------------

void Screen::store(int index, Cell cell) {
  Cell& target = cells_[static_cast<std::size_t>(index)];
  if (target == cell) return;
  target = cell;
  mark_rows(1u << (index / screen_columns));
}

std::uint32_t Screen::draw_live_text(ScreenCells& cells, std::uint32_t& drawn, bool wait) const {
  if (live_room_ < 0) return 0;
  LiveText::Bytes bytes;
  // read advances `drawn` only when it returns a text, so a text already drawn is not drawn again,
  // and one still being written is left for a later call.
  const int size = live_text_.read(drawn, bytes, wait);
  if (size < 0) return 0;
  const LiveField& field = live_field_;
  return draw_field(cells, static_cast<std::size_t>(field.start),
                    std::span<const Cell>(field.front.data(), field.front_size),
                    std::string_view(bytes.data(), static_cast<std::size_t>(size)), field.attribute, field.width,
                    field.blank);
}

// ---- Drawing ----------------------------------------------------------------

Cell ScreenWrite::cell(int row, int column) const {
  return on_screen(row, column) ? screen_.cells_[static_cast<std::size_t>(cell_index(row, column))] : Cell{};
}

void ScreenWrite::put(int row, int column, Cell cell) {
  if (on_screen(row, column)) screen_.store(cell_index(row, column), cell);
}

void ScreenWrite::put_text(int row, int column, std::string_view text, int attribute) {
  if (!on_screen(row, column)) return;
  // The index runs on across row ends: "ABC" from row 1, column 79 takes cells 78, 79 and 80, the
  // last being row 2, column 1.
  int index = cell_index(row, column);
  for (const char byte : text) {
    if (index >= static_cast<int>(screen_cells)) break;
    Cell cell = screen_.cells_[static_cast<std::size_t>(index)];
    cell.character = static_cast<std::uint8_t>(byte);
    if (attribute >= 0) cell.attribute = static_cast<std::uint8_t>(attribute);
    screen_.store(index++, cell);
  }
}

void ScreenWrite::fill(int top, int left, int bottom, int right, Cell cell) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) put(row, column, cell);
}

void ScreenWrite::frame(int top, int left, int bottom, int right, const FrameCharacters& characters,
                        std::uint8_t attribute) {
  for (int column = left + 1; column < right; ++column) {
    put(top, column, Cell{characters.horizontal, attribute});
    put(bottom, column, Cell{characters.horizontal, attribute});
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(row, left, Cell{characters.vertical, attribute});
    put(row, right, Cell{characters.vertical, attribute});
  }
  put(top, left, Cell{characters.top_left, attribute});
  put(top, right, Cell{characters.top_right, attribute});
  put(bottom, left, Cell{characters.bottom_left, attribute});
  put(bottom, right, Cell{characters.bottom_right, attribute});
}

void ScreenWrite::field(int row, int column, std::span<const Cell> front, std::string_view text,
                        std::uint8_t attribute, int width, Cell blank) {
  if (!on_screen(row, column)) return;
  screen_.mark_rows(draw_field(screen_.cells_, static_cast<std::size_t>(cell_index(row, column)), front, text,
                               attribute, width, blank));
}

void ScreenWrite::live_field(int row, int column, std::span<const Cell> front, std::string_view text,
                             std::uint8_t attribute, int width, Cell blank) {
  field(row, column, front, text, attribute, width, blank);
  Screen::LiveField& live = screen_.live_field_;
  // Width 60 with a front of 5 leaves room for 55 bytes; width 80 with a front of 2 leaves 78, cut
  // to the capacity of 64.
  const std::ptrdiff_t room = std::min<std::ptrdiff_t>(width - static_cast<std::ptrdiff_t>(front.size()),
                                                       static_cast<std::ptrdiff_t>(LiveText::capacity));
  // A front wider than the field leaves room 0, where only an empty text fits; -1 means no live
  // field and stops draw_live_text.
  screen_.live_room_ = on_screen(row, column) && front.size() <= live.front.size() ? std::max<std::ptrdiff_t>(room, 0) : -1;
  if (screen_.live_room_ < 0) return;
  live.start = cell_index(row, column);
  std::copy(front.begin(), front.end(), live.front.begin());
  live.front_size = front.size();
  live.attribute = attribute;
  live.width = width;
  live.blank = blank;
  // Whatever was published before is older than this text.
  screen_.live_text_drawn_ = screen_.live_text_.count();
}

void ScreenWrite::write_at_cursor(std::string_view text) {
  for (const char byte : text) {
    put(screen_.cursor_row_, screen_.cursor_column_, Cell{static_cast<std::uint8_t>(byte), screen_.colour_});
    // Leaving column 80 of row 25 puts the cursor at column 1 of the same row, so further bytes
    // overwrite that row; nothing scrolls.
    if (++screen_.cursor_column_ > screen_columns) {
      screen_.cursor_column_ = 1;
      if (screen_.cursor_row_ < screen_rows) ++screen_.cursor_row_;
    }
  }
}

void ScreenWrite::set_cursor(int row, int column) {
  screen_.cursor_row_ = row;
  screen_.cursor_column_ = column;
}

void ScreenWrite::set_cursor_visible(bool visible) { screen_.cursor_visible_ = visible; }

void ScreenWrite::set_colour(std::uint8_t attribute) { screen_.colour_ = attribute; }

void ScreenWrite::clear(std::uint8_t attribute) {
  const Cell blank{0x20, attribute};
  for (int row = 1; row <= screen_rows; ++row) {
    Cell* const first = screen_.cells_.data() + cell_index(row, 1);
    // A row already blank is skipped, so clearing a cleared screen marks nothing.
    if (std::all_of(first, first + screen_columns, [blank](Cell cell) { return cell == blank; })) continue;
    std::fill(first, first + screen_columns, blank);
    screen_.mark_rows(1u << (row - 1));
  }
  screen_.colour_ = attribute;
  screen_.cursor_row_ = 1;
  screen_.cursor_column_ = 1;
}

// ---- Readers ----------------------------------------------------------------

ScreenSnapshot Screen::take_snapshot() {
  const Hold hold(*this);
  ScreenSnapshot copy{cells_, cursor_row_, cursor_column_, cursor_visible_, colour_, damaged_rows_};
  // Reset under the same lock as the copy, so no change can fall between the two and lose its
  // mark.
  damaged_rows_ = 0;
  return copy;
}

ScreenSnapshot Screen::peek_snapshot() {
  const Hold hold(*this);
  return ScreenSnapshot{cells_, cursor_row_, cursor_column_, cursor_visible_, colour_, damaged_rows_};
}

bool Screen::damaged() {
  // The Hold draws a published but undrawn live text first, so that text counts as damage if it
  // alters a cell.
  const Hold hold(*this);
  return damaged_rows_ != 0;
}

ScreenCells Screen::cells_without_lock() const {
  ScreenCells cells = cells_;
  // A local counter and a copy of the cells leave the shared ones as they were, so the next Hold
  // still draws this text. Passing false avoids waiting for a writer that the handler may have
  // interrupted.
  std::uint32_t drawn = live_text_drawn_;
  draw_live_text(cells, drawn, false);
  return cells;
}

}  // namespace telward
