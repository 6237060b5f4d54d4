// A small model of an ANSI terminal for the tests of the renderer and of
// whole runs: it applies a byte stream to an 80 x 25 grid of characters and
// colours, and records anything a correct stream must not hold (control
// bytes, sequences the renderer does not send, bad UTF-8, a write past the
// last column).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telward::support {

struct DecodedCell {
  char32_t character = U' ';
  int foreground = -1;  // ANSI colour 0-15 (8-15 bright); -1 default
  int background = -1;  // ANSI colour 0-7; -1 default
  bool blink = false;
  bool bold = false;    // SGR 1: how an 8-colour type shows a bright foreground
};

struct DecodedTerminal {
  std::array<DecodedCell, 25 * 80> cells{};
  int row = 1;
  int column = 1;
  bool pending_wrap = false;  // the last write went into column 80
  bool cursor_visible = true;
  bool alternate = false;
  DecodedCell pen;            // colours of the next write
  bool lenient_sgr = false;   // ignore SGR codes the renderer never sends
  bool allow_bell = false;
  bool cut_at_end = false;    // the stream may end inside a sequence or character
  int bells = 0;
  int sgr_sequences = 0;
  int cursor_moves = 0;
  int printed = 0;
  std::u32string drawn;       // every character written, in order
  std::vector<std::string> errors;
};

inline std::string hex_byte(unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

inline const DecodedCell& decoded_cell(const DecodedTerminal& t, int row, int column) {
  return t.cells[(row - 1) * 80 + (column - 1)];
}

inline std::vector<int> csi_parameters(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c == ';') {
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else {
      value = std::min(value * 10 + (c - '0'), 100000);  // no overflow on hostile digits
      any = true;
    }
  }
  values.push_back(any ? value : 0);
  return values;
}

inline void apply_sgr(DecodedTerminal& t, std::string_view parameters) {
  ++t.sgr_sequences;
  for (const int code : csi_parameters(parameters)) {
    if (code == 0) {
      t.pen = DecodedCell{};
    } else if (code == 1) {
      t.pen.bold = true;
    } else if (code == 22) {
      t.pen.bold = false;
    } else if (code == 5) {
      t.pen.blink = true;
    } else if (code == 25) {
      t.pen.blink = false;
    } else if (code >= 30 && code <= 37) {
      t.pen.foreground = code - 30;
    } else if (code >= 90 && code <= 97) {
      t.pen.foreground = code - 90 + 8;
    } else if (code >= 40 && code <= 47) {
      t.pen.background = code - 40;
    } else if (code == 39) {
      t.pen.foreground = -1;
    } else if (code == 49) {
      t.pen.background = -1;
    } else if (!t.lenient_sgr) {
      t.errors.push_back("unexpected colour code " + std::to_string(code));
    }
  }
}

inline void apply_csi(DecodedTerminal& t, std::string_view body, char final) {
  const bool is_private = !body.empty() && body[0] == '?';
  const std::string_view parameters = is_private ? body.substr(1) : body;
  for (const char c : parameters)
    if (!(c == ';' || (c >= '0' && c <= '9'))) t.errors.push_back("bad CSI parameters " + std::string(body));
  if (is_private && (final == 'h' || final == 'l')) {
    const int mode = csi_parameters(parameters)[0];
    if (mode == 25) t.cursor_visible = final == 'h';
    else if (mode == 1049) t.alternate = final == 'h';
    else t.errors.push_back("unexpected private mode " + std::to_string(mode));
    return;
  }
  if (is_private) {
    t.errors.push_back("unexpected private sequence");
    return;
  }
  if (final == 'm') {
    apply_sgr(t, parameters);
  } else if (final == 'H') {
    const std::vector<int> p = csi_parameters(parameters);
    const int row = p[0] == 0 ? 1 : p[0];
    const int column = p.size() < 2 || p[1] == 0 ? 1 : p[1];
    if (row > 25 || column > 80) t.errors.push_back("cursor move off the screen");
    t.row = row;
    t.column = column;
    t.pending_wrap = false;
    ++t.cursor_moves;
  } else if (final == 'J' && parameters == "2") {
    for (DecodedCell& cell : t.cells) cell = DecodedCell{U' ', -1, t.pen.background, false};
  } else {
    t.errors.push_back("unexpected sequence ESC [" + std::string(body) + final);
  }
}

inline void put_character(DecodedTerminal& t, char32_t c) {
  t.drawn += c;
  if (t.pending_wrap) {
    t.errors.push_back("character written past column 80");
    return;
  }
  DecodedCell cell = t.pen;
  cell.character = c;
  t.cells[(t.row - 1) * 80 + (t.column - 1)] = cell;
  ++t.printed;
  if (t.column == 80) t.pending_wrap = true;
  else ++t.column;
}

// Applies `bytes`; a stream split across calls must split at sequence and
// character boundaries (the renderer's frames do), unless `cut_at_end` lets
// the last call end inside one.
inline void feed(DecodedTerminal& t, std::string_view bytes) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < bytes.size()) {
    const unsigned char b = byte(i);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size()) {
        if (!t.cut_at_end) t.errors.push_back("ESC at the end of the stream");
        return;
      }
      if (bytes[i + 1] != '[') {
        t.errors.push_back("ESC followed by " + hex_byte(byte(i + 1)));
        ++i;
        continue;
      }
      std::size_t end = i + 2;
      while (end < bytes.size() && byte(end) >= 0x30 && byte(end) <= 0x3F) ++end;
      if (end >= bytes.size()) {
        if (!t.cut_at_end) t.errors.push_back("unterminated CSI at the end of the stream");
        return;
      }
      if (byte(end) < 0x40 || byte(end) > 0x7E) {
        t.errors.push_back("sequence broken by " + hex_byte(byte(end)));
        i = end;
        continue;
      }
      apply_csi(t, bytes.substr(i + 2, end - i - 2), bytes[end]);
      i = end + 1;
    } else if (b == 0x07 && t.allow_bell) {
      ++t.bells;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      t.errors.push_back("control byte " + hex_byte(b));
      ++i;
    } else if (b < 0x80) {
      put_character(t, b);
      ++i;
    } else {
      const int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b <= 0xEF ? 3 : 0) : b >= 0xC2 ? 2 : 0;
      if (length == 0) {
        t.errors.push_back("bad UTF-8 lead byte " + hex_byte(b));
        ++i;
        continue;
      }
      if (i + static_cast<std::size_t>(length) > bytes.size()) {
        if (!t.cut_at_end) t.errors.push_back("UTF-8 character cut at the end of the stream");
        return;
      }
      char32_t c = b & (0x7F >> length);
      bool good = true;
      for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        good = good && (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
      }
      if (!good) t.errors.push_back("bad UTF-8 continuation after " + hex_byte(b));
      else if (c >= 0x80 && c < 0xA0) t.errors.push_back("C1 control character");
      put_character(t, c);
      i += static_cast<std::size_t>(length);
    }
  }
}

// Decodes UTF-8 text into code points (for expected tables written as text).
inline std::u32string utf8_to_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace telward::support
