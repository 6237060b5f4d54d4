// The terminal renderer (see terminal.h).
#include "pc/terminal.h"

#include <charconv>

#include "pc/cp437.h"

namespace telward {
namespace {

constexpr std::uint32_t all_rows = (1u << screen_rows) - 1;

// Rewriting a few unchanged cells in the current colour is shorter than a
// cursor move ("\x1b[rr;ccH" takes up to 8 bytes).
constexpr int longest_rewritten_gap = 3;

void append_number(std::string& out, int value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The SGR state an attribute comes to on a terminal type: -1 for a colour
// the type does not show.
struct Pen {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

Pen pen_of(std::uint8_t attribute, const TerminalCapabilities& type) {
  const int colour = attribute & 0x0F;
  const bool bright = colour >= 8;
  Pen pen;
  if (type.colours >= 16) {
    pen.foreground = bright ? 90 + ansi_colour(colour - 8) : 30 + ansi_colour(colour);
  } else {
    // Eight colours: the bright half of the palette is the same colour in
    // bold, which such a console (the Linux one) shows bright.
    if (type.colours >= 8) pen.foreground = 30 + ansi_colour(colour & 7);
    pen.bold = bright && type.bold;
  }
  if (type.colours >= 8) pen.background = 40 + ansi_colour((attribute >> 4) & 0x07);
  pen.blink = type.blink && (attribute & 0x80) != 0;
  return pen;
}

void append_parameter(std::string& out, bool& first, int value) {
  if (!first) out += ';';
  first = false;
  append_number(out, value);
}

void put_cell(std::string& out, TerminalShadow& shadow, int row, int column, Cell cell) {
  append_sgr_change(out, shadow.colour, cell.attribute, shadow.capabilities);
  shadow.colour = cell.attribute;
  append_cp437(out, cell.character);
  shadow.cells[cell_index(row, column)] = cell;
  if (column < shadow.columns) {
    shadow.cursor_column = column + 1;
  } else {
    // Terminals differ on where the cursor sits after their last column
    // (pending wrap); the next write positions it afresh.
    shadow.cursor_row = 0;
    shadow.cursor_column = 0;
  }
}

// Brings the terminal cursor to (row, column) before a changed cell, by
// rewriting a short run of unchanged cells when that is cheaper.
void reach_cell(std::string& out, TerminalShadow& shadow, const ScreenSnapshot& snapshot, int row, int column) {
  if (shadow.cursor_row == row && shadow.cursor_column == column) return;
  if (shadow.cursor_row == row && shadow.cursor_column < column &&
      column - shadow.cursor_column <= longest_rewritten_gap) {
    bool same_colour = true;
    for (int c = shadow.cursor_column; c < column; ++c)
      same_colour = same_colour && snapshot.cells[cell_index(row, c)].attribute == shadow.colour;
    if (same_colour) {
      for (int c = shadow.cursor_column; c < column; ++c)
        put_cell(out, shadow, row, c, snapshot.cells[cell_index(row, c)]);
      return;
    }
  }
  append_cursor_move(out, row, column);
  shadow.cursor_row = row;
  shadow.cursor_column = column;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The shadow of a terminal just cleared: nothing known of its cells, colour
// or cursor place; its type, its size and its cursor's visibility kept.
void forget_terminal(TerminalShadow& shadow) {
  TerminalShadow cleared;
  cleared.capabilities = shadow.capabilities;
  cleared.cursor_visible = shadow.cursor_visible;
  cleared.rows = shadow.rows;
  cleared.columns = shadow.columns;
  shadow = cleared;
}

}  // namespace

int ansi_colour(int dos_colour) {
  static constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return table[dos_colour & 7];
}

std::string sgr_parameters(std::uint8_t attribute, const TerminalCapabilities& type) {
  const Pen pen = pen_of(attribute, type);
  std::string out = "0";
  bool first = false;
  if (pen.foreground >= 0) append_parameter(out, first, pen.foreground);
  if (pen.background >= 0) append_parameter(out, first, pen.background);
  if (pen.bold) append_parameter(out, first, 1);
  if (pen.blink) append_parameter(out, first, 5);
  return out;
}

void append_sgr_change(std::string& out, int from, std::uint8_t to, const TerminalCapabilities& type) {
  if (from == to) return;
  const Pen after = pen_of(to, type);
  if (from >= 0) {
    const Pen before = pen_of(static_cast<std::uint8_t>(from), type);
    if (before == after) return;
    // Bold off is SGR 22 where there are colours (the Linux console and
    // xterm take it); a type without colours gets the whole state anew.
    if (!(before.bold && !after.bold && type.colours < 8)) {
      out += "\x1b[";
      bool first = true;
      if (before.foreground != after.foreground) append_parameter(out, first, after.foreground);
      if (before.background != after.background) append_parameter(out, first, after.background);
      if (before.bold != after.bold) append_parameter(out, first, after.bold ? 1 : 22);
      if (before.blink != after.blink) append_parameter(out, first, after.blink ? 5 : 25);
      out += 'm';
      return;
    }
  }
  out += "\x1b[";
  out += sgr_parameters(to, type);
  out += 'm';
}

void append_cursor_move(std::string& out, int row, int column) {
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

void append_terminal_enter(std::string& out, TerminalShadow& shadow, bool cursor_visible) {
  const TerminalCapabilities type = shadow.capabilities;
  if (type.alternate_screen) out += "\x1b[?1049h";
  out += "\x1b[0m\x1b[H\x1b[2J";
  if (type.cursor_visibility) out += cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
  forget_terminal(shadow);
  shadow.cursor_row = 1;
  shadow.cursor_column = 1;
  shadow.cursor_visible = cursor_visible ? 1 : 0;
}

void append_terminal_redraw(std::string& out, TerminalShadow& shadow) {
  out += "\x1b[0m\x1b[2J";
  forget_terminal(shadow);
}

void set_terminal_size(std::string& out, TerminalShadow& shadow, int rows, int columns) {
  rows = rows > 0 ? clamp(rows, 1, screen_rows) : screen_rows;
  columns = columns > 0 ? clamp(columns, 1, screen_columns) : screen_columns;
  if (rows == shadow.rows && columns == shadow.columns) return;
  shadow.rows = rows;
  shadow.columns = columns;
  // A terminal that grew shows nothing where it grew, one that shrank may
  // have rewrapped what it showed: either way it is drawn whole again.
  append_terminal_redraw(out, shadow);
}

ScreenReturn screen_return(const TerminalCapabilities& type, bool saved) {
  if (type.alternate_screen) return ScreenReturn::alternate;
  return saved ? ScreenReturn::restored : ScreenReturn::cleared;
}

std::string terminal_leave_bytes(const TerminalCapabilities& type, ScreenReturn screen) {
  std::string out = "\x1b[0m";
  if (screen == ScreenReturn::cleared) out += "\x1b[H\x1b[2J";
  if (type.cursor_visibility) out += "\x1b[?25h";
  if (screen == ScreenReturn::alternate) out += "\x1b[?1049l";
  return out;
}

void render_frame(TerminalShadow& shadow, const ScreenSnapshot& snapshot, std::string& out) {
  // A hidden cursor goes first, so that it does not flicker along the
  // drawing.
  // A type that cannot hide its cursor is never told to.
  const bool visibility = shadow.capabilities.cursor_visibility;
  if (!snapshot.cursor_visible && shadow.cursor_visible != 0) {
    if (visibility) out += "\x1b[?25l";
    shadow.cursor_visible = 0;
  }

  const bool everything = !shadow.cells_known;
  const std::uint32_t rows = everything ? all_rows : snapshot.damaged_rows & all_rows;
  for (int row = 1; row <= shadow.rows; ++row) {
    if ((rows & (1u << (row - 1))) == 0) continue;
    const int base = cell_index(row, 1);
    for (int column = 1; column <= shadow.columns; ++column) {
      const Cell cell = snapshot.cells[base + column - 1];
      if (!everything && cell == shadow.cells[base + column - 1]) continue;
      reach_cell(out, shadow, snapshot, row, column);
      put_cell(out, shadow, row, column, cell);
    }
  }
  shadow.cells_known = true;

  if (snapshot.cursor_visible) {
    const int row = clamp(snapshot.cursor_row, 1, shadow.rows);
    const int column = clamp(snapshot.cursor_column, 1, shadow.columns);
    if (shadow.cursor_row != row || shadow.cursor_column != column) {
      append_cursor_move(out, row, column);
      shadow.cursor_row = row;
      shadow.cursor_column = column;
    }
    if (shadow.cursor_visible != 1) {
      if (visibility) out += "\x1b[?25h";
      shadow.cursor_visible = 1;
    }
  }
}

}  // namespace telward
