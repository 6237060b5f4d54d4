// The host text screen's cell operations (see screen.h).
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

void mark_row(Screen& screen, int row) {
  screen.damaged_rows |= 1u << (row - 1);
  ++screen.changes;
}

constexpr std::size_t screen_cells = screen_rows * screen_columns;

// ---- Runs of cells, for write_field ----------------------------------------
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

void write_field(Screen& screen, int row, int column, std::span<const Cell> front, std::string_view text,
                 std::uint8_t attribute, int width, Cell blank, FieldMemo& memo) {
  if (!on_screen(row, column)) return;
  const std::size_t start = static_cast<std::size_t>(cell_index(row, column));
  const std::size_t text_start = front.size();
  std::lock_guard guard(screen.lock);
  if (memo.known && memo.short_text && memo.changes == screen.changes && memo.start == start &&
      memo.front_size == text_start && memo.width == width && memo.attribute == attribute && memo.blank == blank &&
      fits_short_text(text.size(), short_text_cells)) {
    // The screen is as the field's last write left it, with a short text
    // too: the front and the blanks past the text's sixteen cells are in
    // place already.
    if (place_short_text(screen.cells.data() + start + text_start, text, attribute, blank) != 0) {
      mark_row(screen, row);
      memo.changes = screen.changes;
    }
    return;
  }
  const std::size_t text_end = text_start + text.size();
  const std::size_t length = std::max(text_end, static_cast<std::size_t>(std::max(width, 0)));
  if ((start % screen_columns) + length <= screen_columns) {
    // The usual field, within one row.
    Cell* cells = screen.cells.data() + start;
    const bool short_text = fits_short_text(text.size(), length - text_start);
    std::uint64_t changed = copy_cells(cells, front.data(), front.size());
    if (short_text) {
      changed |= place_short_text(cells + text_start, text, attribute, blank);
      changed |= fill_cells(cells + text_start + short_text_cells, length - text_start - short_text_cells, blank);
    } else {
      changed |= place_text(cells + text_start, text, attribute);
      changed |= fill_cells(cells + text_end, length - text_end, blank);
    }
    if (changed != 0) mark_row(screen, row);
    memo = FieldMemo{true, screen.changes, start, text_start, width, attribute, blank, short_text};
    return;
  }
  // A field that runs into the next rows or off the end of the screen.
  memo = FieldMemo{};
  for (std::size_t i = 0; i < length && start + i < screen_cells; ++i) {
    const std::size_t index = start + i;
    const Cell cell = i < text_start ? front[i]
                      : i < text_end ? Cell{static_cast<std::uint8_t>(text[i - text_start]), attribute}
                                     : blank;
    put_locked(screen, static_cast<int>(index / screen_columns) + 1, static_cast<int>(index % screen_columns) + 1,
               cell.character, cell.attribute);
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
  ++screen.changes;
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
