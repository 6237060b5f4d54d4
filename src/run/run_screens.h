// Everything the run shows on the local console: the setting notices, the
// main screen, the pop-up notices, the screening progress, the alert with its
// alarm, and the closing credits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace telward {

// The run's colours, made once at the start.
struct RunColours {
  int window = 0;     // green on black
  int highlight = 0;  // yellow on black
  int alarm = 0;      // blinking yellow on black
  int credits = 0;    // bright white on blue
  int panel = 0;      // bright white on magenta
};
RunColours make_run_colours();

// The front of the screening window's progress line (its first blank,
// "Comparing ", the number, " Against "), made for one number and one
// highlight and kept from list line to list line.
struct ProgressLine {
  std::vector<Cell> front;
  std::string phone;
  int highlight = -1;   // -1: nothing made yet
};

// The run's console and its colours, with the progress line's front kept,
// so that screening allocates nothing per list line.
struct RunScreen {
  Console& console;
  RunColours colours;
  ProgressLine progress;
};

// The column at which a text of `length` bytes centred on `centre` starts.
int centre_column(std::size_t length, int centre = 40);

void show_setting_error(RunScreen& screen, std::string_view variable);
void draw_main_screen(RunScreen& screen, std::string_view short_date, std::string_view version);
void show_current_user(RunScreen& screen, std::string_view name);
void show_phone_notice(RunScreen& screen, std::string_view name, std::string_view phone);
void open_screening_window(RunScreen& screen);
void close_screening_window(RunScreen& screen);
void show_progress(RunScreen& screen, std::string_view phone, std::string_view list_line);
void show_alert(RunScreen& screen);
void close_alert(RunScreen& screen);
void sound_alarm(RunScreen& screen);
void show_log_notice(RunScreen& screen, std::string_view name);
void show_sending_notice(RunScreen& screen, std::string_view name, int number, std::string_view recipient);
void show_credits(RunScreen& screen, std::string_view version, int year);
// Bright white on black, every cell blank, the cursor home.
void clear_console(RunScreen& screen);

}  // namespace telward
