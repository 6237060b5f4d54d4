// The console toolbox: framed boxes, the window kit, text helpers and the
// on-screen clock, drawn into the host's text screen.
//
// A Console joins the screen with the host services it needs (flushing to
// the terminal, the screen log, sleeping, bell and speaker), handed in as
// plain functions so that tests can run every operation without a terminal
// or a clock. Any of the functions may be left empty; it then does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/screen.h"

namespace telward {

struct ConsoleHost {
  std::function<void()> flush;                            // send the screen to the terminal now
  std::function<void(std::string_view event)> log_frame;  // a screen-log frame: "pause 1000", "alarm"
  std::function<void(double seconds)> sleep;
  std::function<void()> bell;                             // the console bell
  std::function<void(int hertz, double seconds)> tone;    // a speaker tone; lasts its length
  std::function<void()> sweep_begins;                     // an alarm sweep starts (BEL without speaker)
};

// One saved window of the window kit.
struct SavedWindow {
  int top = 0, left = 0, bottom = 0, right = 0;  // the covered area, shadow included
  std::vector<Cell> cells;                       // row by row
  int bytes = 0;                                 // its share of the kit's budget
};

// The on-screen clock's state, shared with the timer thread under the
// screen's lock.
struct ClockState {
  char text[11] = "00:00:00am";
  int length = 10;        // shown characters: 10, 8, 7 or 5
  int suffix_place = 9;   // 1-based character of "am"/"pm"; 0 for none
  bool show_seconds = true;
  int interval = 9;       // timer ticks between updates
  int countdown = 1;
  int row = 1;
  int column = 0;         // 0 asks for right alignment at switch-on
  std::uint8_t attribute = 0x07;
  int offset = 0;         // screen offset of the first cell, fixed at switch-on
  bool on = false;
};

struct Console {
  Screen screen;
  ConsoleHost host;
  double delay_scale = 1.0;           // pauses last their designed time times this
  std::vector<SavedWindow> windows;   // the window kit's stack
  ClockState clock;
};

// ---- Framed boxes -----------------------------------------------------------

// A framed box: its edges, colours (foreground 0-31, 16 and up blinking;
// background 0-7), inner layout (0-9), frame style (0-9), shadow (0-15
// solid in that colour, 16 grey, 17 see-through, negative none), explode
// mode (0 at once, 1-3 expanding from the centre) and title.
struct Box {
  int top = 1, left = 1, bottom = 2, right = 2;
  int fore = 7, back = 0;
  int layout = 0, style = 0;
  int shadow = -1, explode = 0;
  std::string title;
};

// Paints a framed box and returns it as drawn: its values clamped into
// their ranges, its title with its brackets, or empty when it did not fit.
Box draw_box(Console& console, Box box);

// ---- Window kit -------------------------------------------------------------

int open_window(Console& console, int row, int column, int height, int width, int attribute,
                int frame_type, int shadow_type, int speed);
int close_window(Console& console, int speed);
void print_at(Console& console, int row, int column, std::string_view text, int attribute);
// A field of `width` cells from (row, column): the `front` cells, then
// `text` in `attribute`, then `blank` cells to its end; what print_at of
// blanks over the field, then of the front and the text, would leave,
// placed at once. It becomes the screen's live field, whose later texts
// are published with a LivePublisher (ScreenWrite::live_field). Rows and
// columns are clamped as print_at clamps them.
void print_field(Console& console, int row, int column, std::span<const Cell> front, std::string_view text,
                 std::uint8_t attribute, int width, Cell blank);
// The one colour rule: the attribute byte of a foreground on a background,
// as a cell holds it: bits 0-3 the foreground's colour, bit 7 blink for a
// foreground of 16 to 31 (the colour 16 less, blinking), bits 4-7 the
// background (so a background of 8 to 15 sets the blink bit too). The box
// uses it, text_attribute is its name for the run, and the window kit's
// make_attribute lays the foreground's high bits over it.
constexpr std::uint8_t attribute_byte(int foreground, int background) {
  return static_cast<std::uint8_t>((((background & 15) << 4) & 0xFF) | ((foreground & 16) ? 0x80 : 0) |
                                   (foreground & 15));
}
// The window kit's attribute: attribute_byte, with the foreground's bits 4
// to 7 laid over the byte as they are. A caller of the kit asks for blinking
// by adding 128 (142 is blinking yellow); a foreground of 16 to 31 keeps its
// bit 4 too, which lands in the background's lowest bit, as the kit has
// always done. For the colours 0 to 15 it is attribute_byte.
constexpr int make_attribute(int foreground, int background) {
  return attribute_byte(foreground, background) | (foreground & 0xF0);
}
// Waits count delay units (1/44 timer tick each) times the delay scale. A
// count of 1000 or more is a hold: it adds a screen-log frame.
void wait_or_hold(Console& console, int count);
// True when a pause does anything: it lasts, or a screen log is kept (a
// hold adds a frame). Both are settled before the run draws, so the list
// loop asks once.
inline bool pauses_wait(const Console& console) { return console.delay_scale > 0 || bool(console.host.log_frame); }
// wait_or_hold, when there is anything to do: a pause that scales to
// nothing with no screen log costs this test and no call.
inline void delay_units(Console& console, int count) {
  if (pauses_wait(console)) wait_or_hold(console, count);
}
int mouse_reset(Console& console);
void mouse_hide(Console& console);

// The console bell and a speaker tone of `ticks` timer ticks.
void console_bell(Console& console);
void console_tone(Console& console, int hertz, double ticks);

// ---- Colour attributes and the clock ----------------------------------------

// attribute_byte of the two colours, as the run asks for it.
constexpr int text_attribute(int foreground, int background) { return attribute_byte(foreground, background); }

// How the clock shows the time: 24-hour or 12-hour with "am"/"pm", with or
// without seconds, every `interval` ticks (0 asks for 9, beyond 0-255 for
// 255), from (row, column) (the low bytes; column 0 is right-aligned at
// switch-on, row and column 0 put it on row 1) in `attribute`'s low byte.
struct ClockSetting {
  bool hour24 = false;
  bool seconds = true;
  int interval = 0;
  int row = 1, column = 0;
  int attribute = 0x07;
};
void clock_configure(Console& console, const ClockSetting& setting);
void clock_switch(Console& console, int on);
// The timer-tick handler: called by the host at every tick with the tick
// count since midnight. Returns true when it rewrote the clock's cells.
bool clock_tick(Console& console, std::uint32_t ticks_since_midnight);
// The clock text for a tick count (pure; used by clock_tick).
std::string clock_text(const ClockState& clock, std::uint32_t ticks_since_midnight);

}  // namespace telward
