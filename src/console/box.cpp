// Framed boxes: the console toolbox's draw_box with its ten frame styles, ten
// inner layouts, shadows, expanding animation and title, drawn in one screen
// write batch.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace telward {
namespace {


// The seventeen characters of one frame style, code page 437 bytes.
struct FrameSet {
  std::uint8_t top_left, top_right, bottom_left, bottom_right;
  std::uint8_t vertical, horizontal;
  std::uint8_t left_tee, right_tee, top_tee, bottom_tee, cross;
  std::uint8_t inner_vertical, inner_horizontal, inner_top_tee, inner_bottom_tee;
  std::uint8_t open_bracket, close_bracket;
};

constexpr std::array<FrameSet, 6> frame_sets{{
    // single: ┌ ┐ └ ┘ │ ─ ├ ┤ ┬ ┴ ┼ │ ─ ┬ ┴ ┤ ├
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5, 0xB3, 0xC4, 0xC2, 0xC1, 0xB4, 0xC3},
    // double: ╔ ╗ ╚ ╝ ║ ═ ╠ ╣ ╦ ╩ ╬ ║ ═ ╦ ╩ ╡ ╞
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCC, 0xB9, 0xCB, 0xCA, 0xCE, 0xBA, 0xCD, 0xCB, 0xCA, 0xB5, 0xC6},
    // double sides, single lines: ╓ ╖ ╙ ╜ ║ ─ ╟ ╢ ╥ ╨ ╫ ║ ─ ╥ ╨ ┤ ├
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC7, 0xB6, 0xD2, 0xD0, 0xD7, 0xBA, 0xC4, 0xD2, 0xD0, 0xB4, 0xC3},
    // single sides, double lines: ╒ ╕ ╘ ╛ │ ═ ╞ ╡ ╤ ╧ ╪ │ ═ ╤ ╧ ╡ ╞
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD, 0xC6, 0xB5, 0xD1, 0xCF, 0xD8, 0xB3, 0xCD, 0xD1, 0xCF, 0xB5, 0xC6},
    // double outside, single inside: ╔ ╗ ╚ ╝ ║ ═ ╟ ╢ ╤ ╧ ┼ │ ─ ┬ ┴ ╡ ╞
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xC7, 0xB6, 0xD1, 0xCF, 0xC5, 0xB3, 0xC4, 0xC2, 0xC1, 0xB5, 0xC6},
    // single outside, double inside: ┌ ┐ └ ┘ │ ─ ╞ ╡ ╥ ╨ ╬ ║ ═ ╦ ╩ ┤ ├
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC6, 0xB5, 0xD2, 0xD0, 0xCE, 0xBA, 0xCD, 0xCB, 0xCA, 0xB4, 0xC3},
}};

// Styles 6-9 are the 3-D forms of the single (6, 7) and double (8, 9) sets.
constexpr std::array<int, 10> style_set{0, 1, 2, 3, 4, 5, 0, 0, 1, 1};

constexpr std::uint8_t full_block = 0xDB;

enum class RowKind {
  top_edge,
  split_top_edge,
  bottom_edge,
  split_bottom_edge,
  empty,
  split,
  divider,
  crossed_divider,
  divider_tee_down,
  divider_tee_up,
};

struct Widths {
  int interior;  // w
  int left;      // U
  int right;     // U'
};

Widths split_widths(int interior) {
  if (interior % 2 == 0) return {interior, interior / 2, interior / 2 - 1};
  return {interior, (interior - 1) / 2, (interior - 1) / 2};
}

// Appends count copies of byte; a negative count (a box narrower than its
// layout needs) appends nothing.
void repeat(std::string& text, int count, std::uint8_t byte) {
  if (count > 0) text.append(static_cast<std::size_t>(count), static_cast<char>(byte));
}

std::string edge_row(std::uint8_t first, int count_left, std::uint8_t middle, int count_right,
                     std::uint8_t fill, std::uint8_t last) {
  std::string text(1, static_cast<char>(first));
  repeat(text, count_left, fill);
  text.push_back(static_cast<char>(middle));
  repeat(text, count_right, fill);
  text.push_back(static_cast<char>(last));
  return text;
}

std::string plain_row(std::uint8_t first, int count, std::uint8_t fill, std::uint8_t last) {
  std::string text(1, static_cast<char>(first));
  repeat(text, count, fill);
  text.push_back(static_cast<char>(last));
  return text;
}

std::string row_text(RowKind kind, const FrameSet& set, Widths width) {
  switch (kind) {
    case RowKind::top_edge:
      return plain_row(set.top_left, width.interior, set.horizontal, set.top_right);
    case RowKind::split_top_edge:
      return edge_row(set.top_left, width.left, set.top_tee, width.right, set.horizontal, set.top_right);
    case RowKind::bottom_edge:
      return plain_row(set.bottom_left, width.interior, set.horizontal, set.bottom_right);
    case RowKind::split_bottom_edge:
      return edge_row(set.bottom_left, width.left, set.bottom_tee, width.right, set.horizontal, set.bottom_right);
    case RowKind::empty:
      return plain_row(set.vertical, width.interior, 0x20, set.vertical);
    case RowKind::split:
      return edge_row(set.vertical, width.left, set.inner_vertical, width.right, 0x20, set.vertical);
    case RowKind::divider:
      return plain_row(set.left_tee, width.interior, set.inner_horizontal, set.right_tee);
    case RowKind::crossed_divider:
      return edge_row(set.left_tee, width.left, set.cross, width.right, set.inner_horizontal, set.right_tee);
    case RowKind::divider_tee_down:
      return edge_row(set.left_tee, width.left, set.inner_top_tee, width.right, set.inner_horizontal,
                      set.right_tee);
    case RowKind::divider_tee_up:
      return edge_row(set.left_tee, width.left, set.inner_bottom_tee, width.right, set.inner_horizontal,
                      set.right_tee);
  }
  return {};
}

// The kind of each row 1..h of a layout. Assignments run in order, so a later
// one wins; rows outside 1..h (a box too short for its layout) are skipped.
std::vector<RowKind> layout_rows(int layout, int h) {
  std::vector<RowKind> rows(static_cast<std::size_t>(std::max(h, 0)), RowKind::empty);
  auto assign = [&](int from, int to, RowKind kind) {
    for (int i = std::max(from, 1); i <= std::min(to, h); ++i) rows[static_cast<std::size_t>(i - 1)] = kind;
  };
  const int m = h / 2;
  using enum RowKind;
  switch (layout) {
    case 0:
      assign(1, 1, top_edge), assign(2, h - 1, empty), assign(h, h, bottom_edge);
      break;
    case 1:
      assign(1, 1, top_edge), assign(2, 2, empty), assign(3, 3, divider), assign(4, h - 3, empty);
      assign(h - 2, h - 2, divider), assign(h - 1, h - 1, empty), assign(h, h, bottom_edge);
      break;
    case 2:
      assign(1, 1, top_edge), assign(2, 2, empty), assign(3, 3, divider), assign(4, h - 1, empty);
      assign(h, h, bottom_edge);
      break;
    case 3:
      assign(1, 1, top_edge), assign(2, h - 3, empty), assign(h - 2, h - 2, divider);
      assign(h - 1, h - 1, empty), assign(h, h, bottom_edge);
      break;
    case 4:
      assign(1, 1, split_top_edge), assign(2, h - 1, split), assign(h, h, split_bottom_edge);
      break;
    case 5:
      assign(1, 1, top_edge), assign(2, m, empty), assign(m + 1, m + 1, divider), assign(m + 2, h - 1, empty);
      assign(h, h, bottom_edge);
      break;
    case 6:
      assign(1, 1, split_top_edge), assign(2, m, split), assign(m + 1, m + 1, crossed_divider);
      assign(m + 2, h - 1, split), assign(h, h, split_bottom_edge);
      break;
    case 7:
      assign(1, 1, top_edge), assign(2, 2, empty), assign(3, 3, divider_tee_down), assign(4, h - 1, split);
      assign(h, h, split_bottom_edge);
      break;
    case 8:
      assign(1, 1, split_top_edge), assign(2, h - 3, split), assign(h - 2, h - 2, divider_tee_up);
      assign(h - 1, h - 1, empty), assign(h, h, bottom_edge);
      break;
    case 9:
      assign(1, 1, top_edge), assign(2, 2, empty), assign(3, 3, divider_tee_down), assign(4, h - 3, split);
      assign(h - 2, h - 2, divider_tee_up), assign(h - 1, h - 1, empty), assign(h, h, bottom_edge);
      break;
    default:
      break;
  }
  return rows;
}

// Text at the cursor in the current colour, cut at the right edge of the
// screen so that a box never spills into the next row.
void write_at(ScreenWrite& screen, int row, int column, std::string_view text) {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns || text.empty()) return;
  screen.set_cursor(row, column);
  screen.write_at_cursor(text.substr(0, static_cast<std::size_t>(screen_columns - column + 1)));
}

// One frame of the expanding animation over the given rectangle.
void write_plain_frame(ScreenWrite& screen, const FrameSet& set, int top, int left, int bottom, int right) {
  const int interior = right - left - 1;
  write_at(screen, top, left, plain_row(set.top_left, interior, set.horizontal, set.top_right));
  const std::string middle = plain_row(set.vertical, interior, 0x20, set.vertical);
  for (int row = top + 1; row < bottom; ++row) write_at(screen, row, left, middle);
  write_at(screen, bottom, left, plain_row(set.bottom_left, interior, set.horizontal, set.bottom_right));
}

void explode_box(ScreenWrite& screen, const FrameSet& set, int mode, int top, int left, int bottom, int right) {
  int step = mode == 2 ? 3 : 1;
  // A flat box, or one taller than wide, would give mode 1 no step at all.
  if (mode == 1 && bottom > top) step = std::max(1, (right - left) / (bottom - top));
  int l = left + (right - left) / 2, r = l;
  int t = top + (bottom - top) / 2, b = t;
  while (l > left + 1 || t > top + 1) {
    if (l > left) l -= step;
    // Kept inside the box: a wide step would otherwise leave frame pieces
    // beyond the right edge that the box itself does not cover.
    if (r < right) r = std::min(r + step, right);
    if (t > top) --t;
    if (b < bottom) ++b;
    if (l < left) l = left, r = right;
    if (t < top) t = top, b = bottom;
    write_plain_frame(screen, set, t, l, b, r);
  }
}

// Shadow cells: two columns right of the box from the row below its top, and
// the row below it from its third column.
template <typename Visit>
void for_each_shadow_cell(int top, int left, int bottom, int right, Visit visit) {
  for (int row = top + 1; row <= bottom + 1; ++row)
    for (int column = right + 1; column <= right + 2; ++column) visit(row, column);
  for (int column = left + 2; column <= right; ++column) visit(bottom + 1, column);
}

void paint_shadow(ScreenWrite& screen, int shadow, int top, int left, int bottom, int right) {
  if (shadow < 0) return;
  for_each_shadow_cell(top, left, bottom, right, [&](int row, int column) {
    if (!on_screen(row, column)) return;
    Cell cell = screen.cell(row, column);
    if (shadow <= 15) {
      cell = Cell{full_block, static_cast<std::uint8_t>(shadow)};
    } else if (shadow == 16) {
      cell.attribute = 0x07;
    } else {
      const int a = cell.attribute;
      const int f = a >= 128 ? (a - 128) % 16 + 16 : a % 16;
      cell.attribute = static_cast<std::uint8_t>(f % 8 + (f >= 16 ? 128 : 0));
    }
    screen.put(row, column, cell);
  });
}

int clamp_code(int value, int low, int high, int replacement) {
  return value < low || value > high ? replacement : value;
}

}  // namespace

Box draw_box(Console& console, Box box) {
  auto& [top, left, bottom, right, fore, back, layout, style, shadow, explode, title] = box;
  top = std::clamp(top, 1, 24);
  bottom = std::clamp(bottom, 2, 25);
  left = std::clamp(left, 1, 80);
  right = std::clamp(right, 2, 80);
  fore = clamp_code(fore, 0, 31, 7);
  back = clamp_code(back, 0, 7, 0);
  layout = clamp_code(layout, 0, 9, 0);
  style = clamp_code(style, 0, 9, 0);
  if (shadow > 17) shadow = -1;
  explode = clamp_code(explode, 0, 3, 0);
  if (static_cast<long long>(title.size()) > right - left - 4) title.clear();

  const FrameSet& set = frame_sets[static_cast<std::size_t>(style_set[static_cast<std::size_t>(style)])];
  const int h = bottom - top + 1;
  const Widths width = split_widths(right - left - 1);
  std::vector<std::string> rows;
  for (RowKind kind : layout_rows(layout, h)) rows.push_back(row_text(kind, set, width));

  ScreenWrite screen(console.screen);
  screen.set_colour(attribute_byte(fore, back));
  if (explode != 0) explode_box(screen, set, explode, top, left, bottom, right);

  const bool three_d = style >= 6;
  if (!three_d) {
    for (int i = 1; i <= h; ++i) write_at(screen, top + i - 1, left, rows[static_cast<std::size_t>(i - 1)]);
  } else {
    const bool raised = style == 6 || style == 8;
    const std::uint8_t light = attribute_byte(raised ? 15 : 0, back);
    const std::uint8_t dark = attribute_byte(raised ? 0 : 15, back);
    screen.set_cursor_visible(false);
    // Top and inner rows: light up to the right edge, which is dark. The
    // corners are copied in: clang before 16 cannot capture the bindings.
    auto paint_lit_row = [&, top = top, left = left](int i) {
      const std::string_view text = rows[static_cast<std::size_t>(i - 1)];
      const int last = left + static_cast<int>(text.size()) - 1;
      screen.set_colour(light);
      write_at(screen, top + i - 1, left, text.substr(0, text.size() - 1));
      screen.set_colour(dark);
      write_at(screen, top + i - 1, last, text.substr(text.size() - 1));
    };
    if (h >= 1) paint_lit_row(1);
    for (int i = 2; i <= h - 1; ++i) paint_lit_row(i);
    // Bottom row: only its first corner is light.
    if (h >= 1) {
      const std::string_view text = rows[static_cast<std::size_t>(h - 1)];
      screen.set_colour(light);
      write_at(screen, bottom, left, text.substr(0, 1));
      screen.set_colour(dark);
      write_at(screen, bottom, left + 1, text.substr(1));
    }
  }

  paint_shadow(screen, shadow, top, left, bottom, right);

  const int title_colour = (style == 6 || style == 8) ? 15 : (style == 7 || style == 9) ? 0 : fore;
  screen.set_colour(attribute_byte(title_colour, back));
  if (!title.empty()) {
    title = std::string(1, static_cast<char>(set.open_bracket)) + title +
            std::string(1, static_cast<char>(set.close_bracket));
    write_at(screen, top, left + 1, title);
  }
  return box;
}

}  // namespace telward
