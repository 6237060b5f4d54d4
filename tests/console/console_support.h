// Helpers for the console tests: a host that records what the console asks
// of it, screen readers, and box-drawing text written in UTF-8 turned into
// code page 437 bytes so that expected rows stay readable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace telward::support {

struct RecordingHost {
  std::vector<std::string> events;  // "flush", "frame pause 1000", "sleep", "bell", "tone 1400"
  std::vector<double> sleeps;       // seconds of every sleep
  std::vector<double> tones;        // seconds of every tone
};

inline void attach(Console& console, RecordingHost& host) {
  console.host.flush = [&host] { host.events.push_back("flush"); };
  console.host.log_frame = [&host](std::string_view event) { host.events.push_back("frame " + std::string(event)); };
  console.host.sleep = [&host](double seconds) {
    host.events.push_back("sleep");
    host.sleeps.push_back(seconds);
  };
  console.host.bell = [&host] { host.events.push_back("bell"); };
  console.host.tone = [&host](int hertz, double seconds) {
    host.events.push_back("tone " + std::to_string(hertz));
    host.tones.push_back(seconds);
  };
}

// UTF-8 box-drawing characters to code page 437; ASCII passes unchanged.
inline std::string cp437(std::string_view utf8) {
  static constexpr struct {
    std::string_view glyph;
    std::uint8_t byte;
  } table[] = {
      {"┌", 0xDA}, {"┐", 0xBF}, {"└", 0xC0}, {"┘", 0xD9}, {"│", 0xB3}, {"─", 0xC4}, {"├", 0xC3}, {"┤", 0xB4},
      {"┬", 0xC2}, {"┴", 0xC1}, {"┼", 0xC5}, {"╔", 0xC9}, {"╗", 0xBB}, {"╚", 0xC8}, {"╝", 0xBC}, {"║", 0xBA},
      {"═", 0xCD}, {"╠", 0xCC}, {"╣", 0xB9}, {"╦", 0xCB}, {"╩", 0xCA}, {"╬", 0xCE}, {"╡", 0xB5}, {"╞", 0xC6},
      {"╓", 0xD6}, {"╖", 0xB7}, {"╙", 0xD3}, {"╜", 0xBD}, {"╟", 0xC7}, {"╢", 0xB6}, {"╥", 0xD2}, {"╨", 0xD0},
      {"╫", 0xD7}, {"╒", 0xD5}, {"╕", 0xB8}, {"╘", 0xD4}, {"╛", 0xBE}, {"╤", 0xD1}, {"╧", 0xCF}, {"╪", 0xD8},
      {"█", 0xDB},
  };
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    bool found = false;
    for (const auto& entry : table) {
      if (utf8.substr(i, entry.glyph.size()) == entry.glyph) {
        out.push_back(static_cast<char>(entry.byte));
        i += entry.glyph.size();
        found = true;
        break;
      }
    }
    if (!found) return "<unmapped glyph>";
  }
  return out;
}

// `count` copies of a (UTF-8) glyph.
inline std::string glyphs(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// One cell of a snapshot; a blank cell off the screen.
inline Cell cell_at(const ScreenSnapshot& snapshot, int row, int column) {
  return on_screen(row, column) ? snapshot.cells[static_cast<std::size_t>(cell_index(row, column))] : Cell{};
}
inline Cell read_cell(Screen& screen, int row, int column) { return cell_at(screen.peek_snapshot(), row, column); }

// The characters of `count` cells from (row, column) on.
inline std::string screen_text(Screen& screen, int row, int column, int count) {
  const ScreenSnapshot snapshot = screen.peek_snapshot();
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(cell_at(snapshot, row, column + i).character));
  return text;
}

// The attributes of `count` cells from (row, column) on.
inline std::vector<std::uint8_t> screen_attributes(Screen& screen, int row, int column, int count) {
  const ScreenSnapshot snapshot = screen.peek_snapshot();
  std::vector<std::uint8_t> attributes;
  for (int i = 0; i < count; ++i) attributes.push_back(cell_at(snapshot, row, column + i).attribute);
  return attributes;
}

inline std::vector<std::uint8_t> repeated(int count, std::uint8_t attribute) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(count), attribute);
}

inline std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every cell different: characters and attributes from a running pattern.
inline void fill_pattern(Screen& screen) {
  ScreenWrite write(screen);
  for (int i = 0; i < screen_rows * screen_columns; ++i)
    write.put(i / screen_columns + 1, i % screen_columns + 1,
              Cell{static_cast<std::uint8_t>(0x21 + i % 90), static_cast<std::uint8_t>(i * 7 % 256)});
}

}  // namespace telward::support
