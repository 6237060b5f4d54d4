// The window kit: a stack of pop-up windows that save and restore what they
// cover, direct text placement, attributes, calibrated delays, and the
// mouse, bell and speaker calls of the console.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "host/host_time.h"

namespace telward {
namespace {

constexpr int units_per_tick = 44;
constexpr int hold_units = 1000;   // pauses this long are holds of a notice
constexpr int budget_bytes = 16384;
constexpr int default_speed = 20;

constexpr std::array<FrameCharacters, 9> window_frames{{
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 0: no frame
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},  // ┌ ┐ └ ┘ │ ─
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},  // ╔ ╗ ╚ ╝ ║ ═
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD},  // ╒ ╕ ╘ ╛ │ ═
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},  // ╓ ╖ ╙ ╜ ║ ─
    {0xD1, 0xD1, 0xD4, 0xBE, 0xB3, 0xCD},  // ╤ ╤ ╘ ╛ │ ═
    {0xCB, 0xCB, 0xC8, 0xBC, 0xBA, 0xCD},  // ╦ ╦ ╚ ╝ ║ ═
    {0xC2, 0xC2, 0xC0, 0xD9, 0xB3, 0xC4},  // ┬ ┬ └ ┘ │ ─
    {0xD2, 0xD2, 0xD3, 0xBD, 0xBA, 0xC4},  // ╥ ╥ ╙ ╜ ║ ─
}};

// Shadow looks: types 1 and 2 let the covered characters show through in
// dark grey on black; types 3 and 4 blacken the cells completely.
constexpr std::uint8_t see_through_shadow = 0x08;
constexpr Cell solid_shadow{0x20, 0x00};

// Sleeps count delay units times the delay scale; no hold frame. The window
// animation uses this directly, so that its steps never count as holds.
void wait_units(Console& console, int count) {
  if (count <= 0 || !(console.delay_scale > 0)) return;
  constexpr double seconds_per_unit = 1 / timer_tick_hz / units_per_tick;
  const double seconds = count * console.delay_scale * seconds_per_unit;
  if (!(seconds > 0)) return;
  if (console.host.flush) console.host.flush();
  if (console.host.sleep) console.host.sleep(seconds);
}

void shade(ScreenWrite& screen, int row, int column, int shadow_type) {
  if (shadow_type >= 3) {
    screen.put(row, column, solid_shadow);
  } else {
    Cell cell = screen.cell(row, column);
    cell.attribute = see_through_shadow;
    screen.put(row, column, cell);
  }
}

int budget_in_use(const Console& console) {
  int bytes = 0;
  for (const SavedWindow& window : console.windows) bytes += window.bytes;
  return bytes;
}

}  // namespace

int open_window(Console& console, int row, int column, int height, int width, int attribute,
                int frame_type, int shadow_type, int speed) {
  height = std::max(height, 3);
  width = std::max(width, 3);
  if (column == 1) column = 2;  // room for a shadow on the left
  if (frame_type < 0 || frame_type > 8) frame_type = 1;
  if (shadow_type < 0 || shadow_type > 4) shadow_type = 0;
  if (speed < 0) speed = default_speed;

  const int bottom = row + height - 1;
  const int right = column + width - 1;
  // It must start on the screen and end above the last row and left of the
  // last column, which leaves room for any shadow.
  if (row < 1 || column < 1 || bottom >= screen_rows || right >= screen_columns) return 1;

  const bool shadowed = shadow_type != 0;
  const bool shadow_left = shadow_type == 1 || shadow_type == 3;
  SavedWindow saved;
  saved.top = row;
  saved.bottom = shadowed ? bottom + 1 : bottom;
  saved.left = shadowed && shadow_left ? column - 1 : column;
  saved.right = shadowed && !shadow_left ? right + 1 : right;
  const int cells = (saved.bottom - saved.top + 1) * (saved.right - saved.left + 1);
  saved.bytes = 6 + 2 * cells;
  if (budget_in_use(console) + saved.bytes >= budget_bytes) return 2;

  const std::uint8_t colour = static_cast<std::uint8_t>(attribute);
  {
    const ScreenWrite screen(console.screen);
    saved.cells.reserve(static_cast<std::size_t>(cells));
    for (int r = saved.top; r <= saved.bottom; ++r)
      for (int c = saved.left; c <= saved.right; ++c) saved.cells.push_back(screen.cell(r, c));
  }

  // Cleared from the centre outwards: a row up and down, three columns left
  // and right per step.
  int t = row + (height - 1) / 2, b = row + height / 2;
  int l = column + (width - 1) / 2, r = column + width / 2;
  for (;;) {
    ScreenWrite(console.screen).fill(t, l, b, r, Cell{0x20, colour});
    wait_units(console, speed);
    if (t == row && b == bottom && l == column && r == right) break;
    t = std::max(row, t - 1);
    b = std::min(bottom, b + 1);
    l = std::max(column, l - 3);
    r = std::min(right, r + 3);
  }

  {
    ScreenWrite screen(console.screen);
    if (frame_type != 0)
      screen.frame(row, column, bottom, right, window_frames[static_cast<std::size_t>(frame_type)], colour);
    if (shadowed) {
      const int side = shadow_left ? column - 1 : right + 1;
      const int shift = shadow_left ? -1 : 1;
      for (int sr = row + 1; sr <= bottom + 1; ++sr) shade(screen, sr, side, shadow_type);
      for (int sc = column + shift; sc <= right + shift; ++sc)
        if (sc != side) shade(screen, bottom + 1, sc, shadow_type);
    }
  }

  console.windows.push_back(std::move(saved));
  return 0;
}

int close_window(Console& console, int speed) {
  if (console.windows.empty()) return 1;
  if (speed < 0) speed = default_speed;
  const SavedWindow& saved = console.windows.back();
  const int height = saved.bottom - saved.top + 1;
  const int width = saved.right - saved.left + 1;
  const int rings = (std::min(height, width) + 1) / 2;
  for (int ring = 0; ring < rings; ++ring) {
    {
      ScreenWrite screen(console.screen);
      for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
          if (std::min({i, j, height - 1 - i, width - 1 - j}) != ring) continue;
          screen.put(saved.top + i, saved.left + j, saved.cells[static_cast<std::size_t>(i * width + j)]);
        }
      }
    }
    if (ring + 1 < rings) wait_units(console, speed);
  }
  console.windows.pop_back();
  return 0;
}

void print_at(Console& console, int row, int column, std::string_view text, int attribute) {
  if (row < 1 || row > screen_rows) row = screen_rows;
  if (column < 1 || column > screen_columns) column = screen_columns;
  ScreenWrite(console.screen).put_text(row, column, text, attribute);
}

void print_field(Console& console, int row, int column, std::span<const Cell> front, std::string_view text,
                 std::uint8_t attribute, int width, Cell blank) {
  if (row < 1 || row > screen_rows) row = screen_rows;
  if (column < 1 || column > screen_columns) column = screen_columns;
  ScreenWrite(console.screen).live_field(row, column, front, text, attribute, width, blank);
}

// Out of line: the list loop calls it only when pauses wait.
[[gnu::noinline]] void wait_or_hold(Console& console, int count) {
  if (count <= 0) return;
  if (count >= hold_units && console.host.log_frame) {
    char event[24] = "pause ";
    const char* end = std::to_chars(event + 6, event + sizeof event, count).ptr;
    console.host.log_frame(std::string_view(event, static_cast<std::size_t>(end - event)));
  }
  wait_units(console, count);
}

// There is no mouse driver on this host.
int mouse_reset(Console&) { return 0; }
void mouse_hide(Console&) {}

void console_bell(Console& console) {
  if (console.host.bell) console.host.bell();
}

void console_tone(Console& console, int hertz, double ticks) {
  // A tone that scales to nothing is not played at all, as a pause that
  // scales to nothing does not sleep.
  const double seconds = ticks * console.delay_scale / timer_tick_hz;
  if (!(seconds > 0)) return;
  if (console.host.tone) console.host.tone(hertz, seconds);
}

}  // namespace telward
