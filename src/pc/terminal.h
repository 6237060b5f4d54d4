// The terminal renderer: turns snapshots of the text screen into the ANSI
// stream that brings a terminal from what it shows now to what the screen
// holds, sending only what changed (cells, colour, cursor).
//
// Pure: it appends to a string and keeps its picture of the terminal in a
// TerminalShadow; writing the bytes anywhere is the caller's business.
//
// Who may touch what: nothing here touches the screen's cells (it reads a
// snapshot its caller took), the terminal, a signal or a file descriptor;
// the terminal writer alone sends what it makes. Every operation cannot fail
// and is thread safe as long as no two threads use one shadow or one output
// string at once (the terminal writer keeps both under its lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/screen.h"

namespace telward {

// What the terminal shows now, as far as the renderer knows.
struct TerminalShadow {
  ScreenCells cells{};
  bool cells_known = false;  // false: the next frame draws every cell
  int colour = -1;           // attribute of the current SGR state; -1 unknown
  int cursor_row = 0;        // 0: position unknown (after a write into the last column)
  int cursor_column = 0;
  int cursor_visible = -1;   // 1 shown, 0 hidden, -1 unknown
  // The part of the screen the terminal shows: a smaller terminal shows the
  // top left corner, clipped, never wrapped.
  int rows = screen_rows;
  int columns = screen_columns;
};

// DOS colour number (0-7) to ANSI colour number: DOS counts blue, green,
// red from bit 0, ANSI red, green, blue.
int ansi_colour(int dos_colour);

// SGR parameters that set `attribute` from scratch: "0;<fg>;<bg>[;5]".
std::string sgr_parameters(std::uint8_t attribute);

// Appends the SGR sequence that changes the terminal from attribute `from`
// (-1: unknown) to `to`; nothing when they are equal.
void append_sgr_change(std::string& out, int from, std::uint8_t to);

// Appends a cursor move to (row, column), 1-based.
void append_cursor_move(std::string& out, int row, int column);

// Appends the start of drawing: the alternate screen, colours reset, the
// screen cleared, the cursor shown or hidden as `cursor_visible` says. The
// shadow is reset (but for its size) so that the next frame draws
// everything.
void append_terminal_enter(std::string& out, TerminalShadow& shadow, bool cursor_visible);

// Appends a clear of the whole terminal and forgets what it showed, so that
// the next frame draws everything again (after the terminal was resized or
// scribbled on). The size stays.
void append_terminal_redraw(std::string& out, TerminalShadow& shadow);

// The terminal now has `rows` x `columns` (0 or less: unknown, taken as the
// whole screen): when that differs from what the shadow knows, appends a
// redraw and clips to the new size.
void set_terminal_size(std::string& out, TerminalShadow& shadow, int rows, int columns);

// The bytes that give the terminal back: colours reset, cursor shown, the
// alternate screen left. Fixed, so that a signal handler can send them.
inline constexpr char terminal_leave_sequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Appends what turns the shadow's picture into `snapshot` and updates the
// shadow. Only rows marked in snapshot.damaged_rows are compared, unless the
// shadow does not know its cells yet. Cells beyond the shadow's size are
// never sent.
void render_frame(TerminalShadow& shadow, const ScreenSnapshot& snapshot, std::string& out);

}  // namespace telward
