// Colour attributes and the on-screen clock, whose tick handler runs on the
// host's timer thread inside a screen write batch, which also guards the
// clock's state.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "text/text.h"
#include "console/console.h"

namespace telward {
namespace {


// Fills the clock's ten-character text for a tick count; integer divisions
// only and no allocation, since the timer thread runs it.
void build_clock_text(char (&text)[11], const ClockState& clock, std::uint32_t ticks) {
  const std::uint32_t t = ticks / 2;
  std::uint32_t hours = t / 32771;
  const std::uint32_t r = t % 32771;
  std::uint32_t minutes = r / 546;
  const std::uint32_t r2 = r % 546;
  if (clock.show_seconds) {
    std::uint32_t seconds = r2 / 9;
    while (seconds >= 60) seconds -= 60, ++minutes;
    put_two_digits(text + 6, static_cast<int>(seconds));
  }
  while (minutes >= 60) minutes -= 60, ++hours;
  put_two_digits(text + 3, static_cast<int>(minutes));
  if (hours >= 24) hours = 0;
  if (clock.suffix_place > 0 && clock.suffix_place <= 9) {
    text[clock.suffix_place - 1] = hours < 12 ? 'a' : 'p';
    text[clock.suffix_place] = 'm';
    if (hours == 0) hours = 12;
    else if (hours > 12) hours -= 12;
  }
  put_two_digits(text, static_cast<int>(hours));
  if (text[0] == '0') text[0] = ' ';
}

int shown_length(const ClockState& clock) { return clock.length < 0 ? 0 : clock.length > 10 ? 10 : clock.length; }

// The clock's cells from its offset on, in its attribute; cells beyond the
// screen (a clock placed off it) are skipped.
void write_clock_cells(ScreenWrite& screen, const ClockState& clock, const char* text) {
  const int first = clock.offset / 2;
  const int length = shown_length(clock);
  for (int i = 0; i < length; ++i) {
    const int index = first + i;
    if (index < 0) continue;
    screen.put(index / screen_columns + 1, index % screen_columns + 1,
               Cell{static_cast<std::uint8_t>(text ? text[i] : ' '), clock.attribute});
  }
}

bool text_mode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

void clock_configure(Console& console, const ClockSetting& setting) {
  const ScreenWrite guard(console.screen);  // the timer thread reads the clock's state
  ClockState& clock = console.clock;
  clock.length = 10;
  clock.suffix_place = 9;
  clock.show_seconds = setting.seconds;
  if (!clock.show_seconds) clock.length -= 3;
  if (setting.hour24) {
    clock.suffix_place = 0;
    clock.length -= 2;
  } else if (!clock.show_seconds) {
    clock.suffix_place = 6;
  }
  int interval = setting.interval;
  if (interval > 255 || interval < 0) interval = 255;
  if (interval == 0) interval = 9;
  clock.interval = interval;
  clock.attribute = static_cast<std::uint8_t>(setting.attribute & 0xFF);
  clock.row = setting.row & 0xFF;
  clock.column = setting.column & 0xFF;
  if (clock.row == 0 && clock.column == 0) clock.row = 1;
}

void clock_switch(Console& console, int on) {
  ScreenWrite screen(console.screen);
  ClockState& clock = console.clock;
  if (on != 0) {
    if (clock.on) return;
    if (clock.column == 0) clock.column = screen_columns - clock.length;
    clock.offset = (clock.row - 1) * screen_columns * 2 + (clock.column - 1) * 2;
    clock.countdown = 1;
    clock.on = true;
  } else {
    if (!clock.on) return;
    clock.on = false;
    write_clock_cells(screen, clock, nullptr);
  }
}

bool clock_tick(Console& console, std::uint32_t ticks_since_midnight) {
  ScreenWrite screen(console.screen);
  ClockState& clock = console.clock;
  if (!clock.on) return false;
  if (--clock.countdown > 0) return false;
  bool wrote = false;
  // Graphics modes are left alone; the countdown still restarts. Retrace
  // waits have no meaning on this host, so both write modes write at once.
  if (text_mode(screen.video_mode())) {
    build_clock_text(clock.text, clock, ticks_since_midnight);
    write_clock_cells(screen, clock, clock.text);
    wrote = true;
  }
  clock.countdown = clock.interval;
  return wrote;
}

std::string clock_text(const ClockState& clock, std::uint32_t ticks_since_midnight) {
  char text[11];
  std::copy(std::begin(clock.text), std::end(clock.text), text);
  build_clock_text(text, clock, ticks_since_midnight);
  return std::string(text, static_cast<std::size_t>(shown_length(clock)));
}

}  // namespace telward
