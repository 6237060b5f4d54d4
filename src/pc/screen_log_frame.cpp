// Screen-log frames (see screen_log_frame.h): fixed buffers and no library
// call that allocates, because the last frame may come from a signal handler.
#include "pc/screen_log_frame.h"

#include "pc/cp437.h"

namespace telward {
namespace {

std::size_t put_text(char* out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = text[i];
  return text.size();
}

std::size_t put_number(char* out, int value) {
  char digits[12];
  std::size_t count = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

}  // namespace

std::size_t format_screen_log_frame(char* buffer, int number, std::string_view event, const ScreenCells& cells) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char* out = buffer;
  out += put_text(out, "@frame ");
  out += put_number(out, number);
  if (!event.empty()) {
    *out++ = ' ';
    out += put_text(out, event.substr(0, screen_log_event_limit));
  }
  *out++ = '\n';
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column)
      out += put_text(out, cp437_utf8(cells[row * screen_columns + column].character));
    *out++ = '\n';
  }
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      const std::uint8_t attribute = cells[row * screen_columns + column].attribute;
      *out++ = hex[attribute >> 4];
      *out++ = hex[attribute & 0x0F];
    }
    *out++ = '\n';
  }
  return static_cast<std::size_t>(out - buffer);
}

std::size_t format_screen_log_exit_frame(char* buffer, int number, int exit_status, const ScreenCells& cells) {
  char event[16] = "exit ";
  const std::size_t event_length = 5 + put_number(event + 5, exit_status);
  return format_screen_log_frame(buffer, number, std::string_view(event, event_length), cells);
}

std::string screen_log_frame(int number, std::string_view event, const ScreenCells& cells) {
  std::string frame(screen_log_frame_limit, '\0');
  frame.resize(format_screen_log_frame(frame.data(), number, event, cells));
  return frame;
}

}  // namespace telward
