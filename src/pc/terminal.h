// The terminal renderer: turns snapshots of the text screen into the ANSI
// stream that brings a terminal from what it shows now to what the screen
// holds, sending only what changed (cells, colour, cursor).
//
// Pure: it appends to a string and keeps its picture of the terminal in a
// TerminalShadow; writing the bytes anywhere is the caller's business.
//
// Who owns what: docs/architecture.md (the console terminal). Every
// operation cannot fail and is thread safe as long as no two threads use one
// shadow or one output string at once (the terminal writer keeps both under
// its lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/screen.h"

namespace telward {

// What the console's terminal type can do, as its terminfo entry says (the
// host layer reads it). Nothing is sent that the type lacks; the sequences
// themselves are the ANSI ones every such type takes.
struct TerminalCapabilities {
  bool alternate_screen = true;   // smcup and rmcup: the drawing has a screen of its own
  bool cursor_visibility = true;  // civis and cnorm: the cursor can be hidden and shown
  // 16 or more: the bright foregrounds are the bright ANSI colours; 8: the
  // bright foregrounds are the eight colours in bold (as the Linux console
  // shows them); fewer: no colour at all, bold stands for bright.
  int colours = 16;
  bool bold = true;
  bool blink = true;
};

// What the run assumed before it read terminfo, and still takes for a
// console whose type nobody named: an xterm-like terminal with an alternate
// screen and 16 colours.
inline constexpr TerminalCapabilities assumed_terminal{};

// What the terminal shows now, as far as the renderer knows.
struct TerminalShadow {
  TerminalCapabilities capabilities{};  // the terminal's type: kept by every reset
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

// SGR parameters that set `attribute` from scratch: "0;<fg>;<bg>[;5]"; on
// an 8-colour type "0;<fg>;<bg>[;1][;5]" (bright through bold); without
// colours "0[;1][;5]". What the type lacks (bold, blink) is left out.
std::string sgr_parameters(std::uint8_t attribute, const TerminalCapabilities& type = assumed_terminal);

// Appends the SGR sequence that changes the terminal from attribute `from`
// (-1: unknown) to `to`; nothing when they look the same on the type.
void append_sgr_change(std::string& out, int from, std::uint8_t to,
                       const TerminalCapabilities& type = assumed_terminal);

// Appends a cursor move to (row, column), 1-based.
void append_cursor_move(std::string& out, int row, int column);

// Appends the start of drawing: the alternate screen (when the shadow's
// type has one), colours reset, the screen cleared, the cursor shown or
// hidden as `cursor_visible` says (when the type can). The shadow is reset
// (but for its size and type) so that the next frame draws everything.
void append_terminal_enter(std::string& out, TerminalShadow& shadow, bool cursor_visible);

// Appends a clear of the whole terminal and forgets what it showed, so that
// the next frame draws everything again (after the terminal was resized or
// scribbled on). The size and the type stay.
void append_terminal_redraw(std::string& out, TerminalShadow& shadow);

// The terminal now has `rows` x `columns` (0 or less: unknown, taken as the
// whole screen): when that differs from what the shadow knows, appends a
// redraw and clips to the new size.
void set_terminal_size(std::string& out, TerminalShadow& shadow, int rows, int columns);

// The bytes that give the assumed terminal back: colours reset, cursor
// shown, the alternate screen left.
inline constexpr char terminal_leave_sequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// How the console's own screen comes back at the end.
enum class ScreenReturn {
  alternate,  // the type's alternate screen is left
  restored,   // a type without one: the host puts the saved cells back itself
  cleared,    // nothing to put back: the screen is cleared and the cursor homed
};

// The bytes that give a terminal of this type back: colours reset, the
// cursor shown (when the type can hide it), then as `screen` says: the
// alternate screen left, nothing more, or the screen cleared with the
// cursor at the top left. The terminal writer makes them before anything
// is drawn, so that a signal handler can send them.
std::string terminal_leave_bytes(const TerminalCapabilities& type, ScreenReturn screen);

// How a terminal of this type gets its screen back, when the host could
// save the console's cells (`saved`) or not.
ScreenReturn screen_return(const TerminalCapabilities& type, bool saved);

// Appends what turns the shadow's picture into `snapshot` and updates the
// shadow. Only rows marked in snapshot.damaged_rows are compared, unless the
// shadow does not know its cells yet. Cells beyond the shadow's size are
// never sent.
void render_frame(TerminalShadow& shadow, const ScreenSnapshot& snapshot, std::string& out);

}  // namespace telward
