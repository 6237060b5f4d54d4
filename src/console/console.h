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

#include "platform/screen.h"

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
  bool direct = true;     // direct writes (else: wait for retrace)
  int offset = 0;         // screen offset of the first cell, fixed at switch-on
  std::uint16_t segment = 0xB800;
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

// Paints a framed box (styles 0-9, layouts 0-9, shadows, explode modes,
// title); writes the clamped values and the drawn title back into the
// caller's variables.
void draw_box(Console& console, int& top, int& left, int& bottom, int& right, int& fore, int& back,
              int& layout, int& style, int& shadow, int& explode, std::string& title);
int cell_foreground(Console& console, int row, int column);
std::uint16_t video_segment(const Console& console);

// ---- Window kit -------------------------------------------------------------

int open_window(Console& console, int row, int column, int height, int width, int attribute,
                int frame_type, int shadow_type, int speed);
int close_window(Console& console, int speed);
void print_at(Console& console, int row, int column, std::string_view text, int attribute);
// A field of `width` cells from (row, column): the `front` cells, then
// `text` in `attribute`, then `blank` cells to its end; what print_at of
// blanks over the field, then of the front and the text, would leave,
// placed at once (write_field; `memo` is the field's own). Rows and
// columns are clamped as print_at clamps them.
void print_field(Console& console, int row, int column, std::span<const Cell> front, std::string_view text,
                 std::uint8_t attribute, int width, Cell blank, FieldMemo& memo);
int make_attribute(int foreground, int background);
// Waits count delay units (1/44 timer tick each) times the delay scale. A
// count of 1000 or more is a hold: it adds a screen-log frame. A wait that
// scales to nothing makes no system call and flushes nothing.
void delay_units(Console& console, int count);
int mouse_reset(Console& console);
void mouse_hide(Console& console);

// The console bell and a speaker tone of `ticks` timer ticks.
void console_bell(Console& console);
void console_tone(Console& console, int hertz, double ticks);

// ---- Colour attributes and the clock ----------------------------------------

void text_attribute(int foreground, int background, int& result);

void clock_configure(Console& console, int hour24, int seconds, int interval, int row, int column,
                     int attribute, int direct);
void clock_switch(Console& console, int on);
// The timer-tick handler: called by the host at every tick with the tick
// count since midnight. Returns true when it rewrote the clock's cells.
bool clock_tick(Console& console, std::uint32_t ticks_since_midnight);
// The clock text for a tick count (pure; used by clock_tick).
std::string clock_text(const ClockState& clock, std::uint32_t ticks_since_midnight);

}  // namespace telward
