// The host text screen's cells and the write batch, the only code that
// touches them (see screen.h).
#include "platform/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telward {
namespace {

constexpr std::size_t screen_cells = screen_rows * screen_columns;

// ---- Runs of cells, for ScreenWrite::field ----------------------------------------
// Each returns nonzero when any cell it stores was different before.

static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0, "a cell is its character byte, then its attribute");

// Four cells as one 64-bit word, in their order in memory.
std::uint64_t load_cells(const Cell* cells) {
  std::uint64_t word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}

void store_cells(Cell* cells, std::uint64_t word) { std::memcpy(static_cast<void*>(cells), &word, sizeof word); }

std::uint64_t copy_cells(Cell* to, const Cell* from, std::size_t count) {
  if (count == 0 || std::memcmp(to, from, count * sizeof(Cell)) == 0) return 0;
  std::memcpy(static_cast<void*>(to), from, count * sizeof(Cell));
  return 1;
}

std::uint64_t fill_cells(Cell* to, std::size_t count, Cell cell) {
  const Cell four[4] = {cell, cell, cell, cell};
  const std::uint64_t word = load_cells(four);
  std::uint64_t changed = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    changed |= load_cells(to + i) ^ word;
    store_cells(to + i, word);
  }
  for (; i < count; ++i) {
    changed |= to[i] == cell ? 0 : 1;
    to[i] = cell;
  }
  return changed;
}

std::uint64_t place_text(Cell* to, std::string_view text, std::uint8_t attribute) {
  std::uint64_t changed = 0;
  for (const char byte : text) {
    const Cell cell{static_cast<std::uint8_t>(byte), attribute};
    changed |= *to == cell ? 0 : 1;
    *to++ = cell;
  }
  return changed;
}

// A text of 9 to 16 bytes, the usual banned-number list line, is placed as
// 16 cells, its own and then blanks, with a few vector operations and no
// branch on its length: its bytes come in with two 8-byte reads (its first
// eight and its last eight), are interleaved with the attribute into cells,
// and the cells past its end take the blank. The host's vector unit does
// this (SSE2, on every x86-64); elsewhere such texts go the ordinary way.
constexpr std::size_t short_text_cells = 16;

bool fits_short_text(std::size_t text_size, std::size_t room) {
#if defined(__SSE2__)
  return text_size > 8 && text_size <= short_text_cells && room >= short_text_cells;
#else
  (void)text_size;
  (void)room;
  return false;
#endif
}

#if defined(__SSE2__)
std::uint64_t place_short_text(Cell* to, std::string_view text, std::uint8_t attribute, Cell blank) {
  const std::size_t size = text.size();
  std::uint64_t first, last;
  std::memcpy(&first, text.data(), sizeof first);
  std::memcpy(&last, text.data() + size - 8, sizeof last);
  last >>= 8 * (16 - size);  // bytes 8 and on, from the bottom
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
  const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
  // A cell is its character byte, then its attribute byte: on this
  // little-endian host, one 16-bit lane.
  const __m128i blanks = _mm_set1_epi16(static_cast<short>(blank.character | (blank.attribute << 8)));
  const __m128i limit = _mm_set1_epi16(static_cast<short>(size));
  const __m128i text_first = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), limit);
  const __m128i text_second = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), limit);
  const __m128i first_cells = _mm_or_si128(_mm_and_si128(text_first, _mm_unpacklo_epi8(bytes, attributes)),
                                           _mm_andnot_si128(text_first, blanks));
  const __m128i second_cells = _mm_or_si128(_mm_and_si128(text_second, _mm_unpackhi_epi8(bytes, attributes)),
                                            _mm_andnot_si128(text_second, blanks));
  auto* const first_to = reinterpret_cast<__m128i*>(to);
  auto* const second_to = reinterpret_cast<__m128i*>(to + 8);
  const __m128i differ = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(first_to), first_cells),
                                      _mm_xor_si128(_mm_loadu_si128(second_to), second_cells));
  _mm_storeu_si128(first_to, first_cells);
  _mm_storeu_si128(second_to, second_cells);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF;
}
#else
std::uint64_t place_short_text(Cell*, std::string_view, std::uint8_t, Cell) { return 0; }  // never called
#endif

}  // namespace

// ---- The one place that marks damage ------------------------------------

void ScreenWrite::mark_row(int row) {
  screen_.damaged_rows_ |= 1u << (row - 1);
  ++screen_.changes_;
}

void ScreenWrite::store(int index, Cell cell) {
  Cell& target = screen_.cells_[static_cast<std::size_t>(index)];
  if (target == cell) return;
  target = cell;
  mark_row(index / screen_columns + 1);
}

// ---- Drawing ----------------------------------------------------------------

Cell ScreenWrite::cell(int row, int column) const {
  return on_screen(row, column) ? screen_.cells_[static_cast<std::size_t>(cell_index(row, column))] : Cell{};
}

void ScreenWrite::put(int row, int column, Cell cell) {
  if (on_screen(row, column)) store(cell_index(row, column), cell);
}

void ScreenWrite::put_text(int row, int column, std::string_view text, int attribute) {
  if (!on_screen(row, column)) return;
  int index = cell_index(row, column);
  for (const char byte : text) {
    if (index >= static_cast<int>(screen_cells)) break;
    Cell cell = screen_.cells_[static_cast<std::size_t>(index)];
    cell.character = static_cast<std::uint8_t>(byte);
    if (attribute >= 0) cell.attribute = static_cast<std::uint8_t>(attribute);
    store(index++, cell);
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
                        std::uint8_t attribute, int width, Cell blank, FieldMemo& memo) {
  if (!on_screen(row, column)) return;
  const std::size_t start = static_cast<std::size_t>(cell_index(row, column));
  const std::size_t text_start = front.size();
  if (memo.screen_ == &screen_ && memo.changes_ == screen_.changes_ && memo.start_ == start &&
      memo.front_size_ == text_start && memo.width_ == width && memo.attribute_ == attribute &&
      memo.blank_ == blank && fits_short_text(text.size(), short_text_cells)) {
    // The screen is as the field's last write left it, with a short text
    // too: the front and the blanks past the text's sixteen cells are in
    // place already.
    if (place_short_text(screen_.cells_.data() + start + text_start, text, attribute, blank) != 0) {
      mark_row(row);
      memo.changes_ = screen_.changes_;
    }
    return;
  }
  const std::size_t text_end = text_start + text.size();
  const std::size_t length = std::max(text_end, static_cast<std::size_t>(std::max(width, 0)));
  memo = FieldMemo{};
  if ((start % screen_columns) + length <= screen_columns) {
    // The usual field, within one row.
    Cell* cells = screen_.cells_.data() + start;
    const bool short_text = fits_short_text(text.size(), length - text_start);
    std::uint64_t changed = copy_cells(cells, front.data(), front.size());
    if (short_text) {
      changed |= place_short_text(cells + text_start, text, attribute, blank);
      changed |= fill_cells(cells + text_start + short_text_cells, length - text_start - short_text_cells, blank);
    } else {
      changed |= place_text(cells + text_start, text, attribute);
      changed |= fill_cells(cells + text_end, length - text_end, blank);
    }
    if (changed != 0) mark_row(row);
    if (short_text) {
      memo.screen_ = &screen_;
      memo.changes_ = screen_.changes_;
      memo.start_ = start;
      memo.front_size_ = text_start;
      memo.width_ = width;
      memo.attribute_ = attribute;
      memo.blank_ = blank;
    }
    return;
  }
  // A field that runs into the next rows or off the end of the screen.
  for (std::size_t i = 0; i < length && start + i < screen_cells; ++i) {
    const Cell cell = i < text_start ? front[i]
                      : i < text_end ? Cell{static_cast<std::uint8_t>(text[i - text_start]), attribute}
                                     : blank;
    store(static_cast<int>(start + i), cell);
  }
}

void ScreenWrite::write_at_cursor(std::string_view text) {
  for (const char byte : text) {
    put(screen_.cursor_row_, screen_.cursor_column_, Cell{static_cast<std::uint8_t>(byte), screen_.colour_});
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
    if (std::all_of(first, first + screen_columns, [blank](Cell cell) { return cell == blank; })) continue;
    std::fill(first, first + screen_columns, blank);
    mark_row(row);
  }
  screen_.colour_ = attribute;
  screen_.cursor_row_ = 1;
  screen_.cursor_column_ = 1;
}

// ---- Readers ----------------------------------------------------------------

ScreenSnapshot take_snapshot(Screen& screen) {
  std::lock_guard guard(screen.lock_);
  ScreenSnapshot copy{screen.cells_,  screen.cursor_row_, screen.cursor_column_, screen.cursor_visible_,
                      screen.colour_, screen.damaged_rows_};
  screen.damaged_rows_ = 0;
  return copy;
}

ScreenSnapshot peek_snapshot(const Screen& screen) {
  std::lock_guard guard(screen.lock_);
  return ScreenSnapshot{screen.cells_,  screen.cursor_row_, screen.cursor_column_, screen.cursor_visible_,
                        screen.colour_, screen.damaged_rows_};
}

bool screen_damaged(const Screen& screen) {
  std::lock_guard guard(screen.lock_);
  return screen.damaged_rows_ != 0;
}

const ScreenCells& cells_without_lock(const Screen& screen) { return screen.cells_; }

}  // namespace telward
