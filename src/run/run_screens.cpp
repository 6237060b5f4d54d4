// The run's screens, at the rows, columns and colours the sysop knows them by.
#include "run/run_screens.h"

#include "text/text.h"

#include <cstdint>

namespace telward {
namespace {

constexpr int plain_white = 0x0F;   // bright white on black
constexpr int arrow_green = 0x02;

// Every notice window: rows 12 to 14, columns 10 to 69, single/double frame.
constexpr int notice_row = 12, notice_column = 10, notice_height = 3, notice_width = 60;
constexpr int frame_single_double = 3, no_shadow = 0, default_speed = -1;

void open_notice_window(RunScreen& screen) {
  open_window(screen.console, notice_row, notice_column, notice_height, notice_width, screen.colours.window,
              frame_single_double, no_shadow, default_speed);
}

void show_notice(RunScreen& screen, int column, std::string_view text, int pause) {
  open_notice_window(screen);
  print_at(screen.console, 13, column, text, screen.colours.highlight);
  delay_units(screen.console, pause);
  close_window(screen.console, default_speed);
}

// BUSTED in block letters, three rows of 31 bytes.
constexpr std::string_view alert_banner[3] = {
    "\xD2\xC4\xBF\x20\x20\xD2\x20\x20\xC2\x20\xD6\xC4\xC4\xBF\x20\xD6\xC4\xD2\xC4\xBF\x20\xD2\xC4\xC4\xBF\x20\xC4\xD2\xC4\xC4\xBF",
    "\xC7\xC4\xC1\xBF\x20\xBA\x20\x20\xB3\x20\xD3\xC4\xC4\xBF\x20\x20\x20\xBA\x20\x20\x20\xC7\xC4\x20\x20\x20\x20\xBA\x20\x20\xB3",
    "\xD0\xC4\xC4\xD9\x20\xD3\xC4\xC4\xD9\x20\xD3\xC4\xC4\xD9\x20\x20\x20\xD0\x20\x20\x20\xD0\xC4\xC4\xD9\x20\xC4\xD0\xC4\xC4\xD9",
};

}  // namespace

RunColours make_run_colours() {
  RunColours colours;
  colours.window = make_attribute(2, 0);
  colours.highlight = make_attribute(14, 0);
  colours.alarm = make_attribute(142, 0);
  colours.credits = make_attribute(15, 1);
  colours.panel = text_attribute(15, 5);
  return colours;
}

int centre_column(std::size_t length, int centre) { return centre - static_cast<int>(length / 2); }

void show_setting_error(RunScreen& screen, std::string_view variable) {
  for (int beep = 0; beep < 3; ++beep) console_bell(screen.console);
  std::string_view first, second;
  if (variable == "QWXPATH") {
    first = "The QWXPATH Evironment variable is not SET";
    second = "Place 'SET QWXPATH=drive:\\path' in your AUTOEXEC.BAT file";
  } else {
    first = "The GTPATH Evironment variable is not SET";
    second = "Place 'SET GTPATH=drive:\\path' in your AUTOEXEC.BAT file";
  }
  print_at(screen.console, 12, centre_column(first.size()), first, plain_white);
  print_at(screen.console, 14, centre_column(second.size()), second, plain_white);
}

void draw_main_screen(RunScreen& screen, std::string_view short_date, std::string_view version) {
  // The outer panel raised on red, the upper and lower ones sunken on
  // magenta; no layout, shadow or title, drawn at once.
  draw_box(screen.console, {.top = 7, .left = 8, .bottom = 19, .right = 71, .fore = 15, .back = 4, .style = 8});
  draw_box(screen.console, {.top = 8, .left = 10, .bottom = 10, .right = 69, .fore = 15, .back = 5, .style = 9});
  draw_box(screen.console, {.top = 16, .left = 10, .bottom = 18, .right = 69, .fore = 15, .back = 5, .style = 9});
  print_at(screen.console, 9, 12, short_date, screen.colours.panel);
  std::string title = "TELWARD v";
  title += version;
  print_at(screen.console, 9, centre_column(title.size()), title, screen.colours.panel);
}

void show_current_user(RunScreen& screen, std::string_view name) {
  std::string text = "Current User Online Is : ";
  text += name;
  print_at(screen.console, 17, 12, text, screen.colours.panel);
}

void show_phone_notice(RunScreen& screen, std::string_view name, std::string_view phone) {
  std::string text = "Phone No For ";
  text += name;
  text += " Is : ";
  text += phone;
  show_notice(screen, 12, text, 2000);
}

void open_screening_window(RunScreen& screen) { open_notice_window(screen); }

void close_screening_window(RunScreen& screen) { close_window(screen.console, default_speed); }

namespace {
constexpr int progress_blanks = 58;
constexpr Cell progress_blank{0x20, plain_white};
}  // namespace

ProgressLine::ProgressLine(RunScreen& screen, std::string_view phone)
    : console_(screen.console), highlight_(static_cast<std::uint8_t>(screen.colours.highlight)) {
  front_.push_back(progress_blank);
  for (const std::string_view part : {std::string_view("Comparing "), phone, std::string_view(" Against ")})
    for (const char byte : part) front_.push_back(Cell{static_cast<std::uint8_t>(byte), highlight_});
}

// Out of line: the list loop keeps only the publish.
[[gnu::noinline]] LivePublisher ProgressLine::draw(const ProgressLine& line, std::string_view list_line) {
  print_field(line.console_, 13, 11, line.front_, list_line, line.highlight_, progress_blanks, progress_blank);
  return LivePublisher(line.console_.screen);
}

void show_alert(RunScreen& screen) {
  open_window(screen.console, 11, 23, 5, 35, screen.colours.window, frame_single_double, no_shadow, default_speed);
  print_at(screen.console, 11, 31, "\x10                 \x11", arrow_green);
  print_at(screen.console, 11, 32, " OH NO! I'v Been ", plain_white);
  for (int row = 0; row < 3; ++row)
    print_at(screen.console, 12 + row, centre_column(alert_banner[row].size()), alert_banner[row], screen.colours.alarm);
  sound_alarm(screen);
}

void close_alert(RunScreen& screen) { close_window(screen.console, default_speed); }

void sound_alarm(RunScreen& screen) {
  if (screen.console.host.log_frame) screen.console.host.log_frame("alarm");
  if (screen.console.host.flush) screen.console.host.flush();  // the alert is up before it sounds
  for (int sweep = 0; sweep < 5; ++sweep) {
    if (screen.console.host.sweep_begins) screen.console.host.sweep_begins();
    for (int hertz = 1400; hertz <= 2400; hertz += 100) console_tone(screen.console, hertz, 0.5);
  }
}

void show_log_notice(RunScreen& screen, std::string_view name) {
  std::string text = "Adding ";
  text += name;
  text += " To Log File";
  show_notice(screen, 12, text, 2000);
}

void show_sending_notice(RunScreen& screen, std::string_view name, int number, std::string_view recipient) {
  std::string text(trim_blanks(name));
  text += " Sending Msg #";
  text += std::to_string(number);
  text += " To ";
  text += trim_blanks(recipient);
  text += ' ';
  show_notice(screen, centre_column(text.size()), text, 3000);
}

void show_credits(RunScreen& screen, std::string_view version, int year) {
  draw_box(screen.console, {.top = 6, .left = 20, .bottom = 18, .right = 58, .fore = 15, .back = 1, .style = 8});
  std::string thanks = "Thank You For Using TELWARD v";
  thanks += version;
  const std::string lines[4] = {
      thanks,
      "Banned-number screening at logon",
      "Incident reports for the sysop",
      "(c) " + std::to_string(year) + " The TELWARD Developers",
  };
  const int rows[4] = {8, 12, 14, 16};
  for (int i = 0; i < 4; ++i)
    print_at(screen.console, rows[i], centre_column(lines[i].size(), 39), lines[i], screen.colours.credits);
  delay_units(screen.console, 3000);
}

void clear_console(RunScreen& screen) { ScreenWrite(screen.console.screen).clear(plain_white); }

}  // namespace telward
