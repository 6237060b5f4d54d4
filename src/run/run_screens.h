// Everything the run shows on the local console: the setting notices, the
// main screen, the pop-up notices, the screening progress, the alert with its
// alarm, and the closing credits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "host/line_scan.h"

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

// The run's console and its colours.
struct RunScreen {
  Console& console;
  RunColours colours;
};

// The column at which a text of `length` bytes centred on `centre` starts.
int centre_column(std::size_t length, int centre = 40);

void show_setting_error(RunScreen& screen, std::string_view variable);
void draw_main_screen(RunScreen& screen, std::string_view short_date, std::string_view version);
void show_current_user(RunScreen& screen, std::string_view name);
void show_phone_notice(RunScreen& screen, std::string_view name, std::string_view phone);
void open_screening_window(RunScreen& screen);
void close_screening_window(RunScreen& screen);

// The screening window's progress line for one caller's number: 58 blanks
// in bright white from column 11 clear the previous text, then "Comparing "
// + number + " Against " + line follows in the highlight from column 12: one
// field, placed at once, so that the row is never seen blank between two
// lines. Its front (the first blank, "Comparing ", the number, " Against ")
// is made once; from one list line to the next only the line is published
// (LivePublisher), so that screening allocates and compares nothing per
// line. Made after open_screening_window, for one screening.
class ProgressLine {
 public:
  ProgressLine(RunScreen& screen, std::string_view phone);

  // What shows each list line: a value of two words and a pointer, which
  // the list loop keeps in registers. It publishes nothing until it has
  // drawn the whole field once.
  // The live field takes a line's two words as the reader lets them be
  // loaded: its padded room is the reader's overrun.
  static_assert(LiveText::padded_capacity == line_scan::overrun);
  class Writer {
   public:
    explicit Writer(const ProgressLine& line) : line_(&line) {}
    // A line as the list reader gives it.
    void show(const LineView& list_line) {
      if (!publisher_.publish_padded(list_line)) [[unlikely]] publisher_ = draw(*line_, list_line.text());
    }
    // show, when someone looked at the screen since the last line shown:
    // for a line that no pause or hold follows (see screen_lines).
    void offer(const LineView& list_line) {
      if (publisher_.asked()) [[unlikely]] show(list_line);
    }

   private:
    const ProgressLine* line_;
    LivePublisher publisher_;
  };
  Writer writer() const { return Writer(*this); }

 private:
  // The whole field drawn at once (the first line, or one that runs on past
  // the field); returns the publisher for it.
  static LivePublisher draw(const ProgressLine& line, std::string_view list_line);

  Console& console_;
  std::vector<Cell> front_;
  std::uint8_t highlight_;
};

void show_alert(RunScreen& screen);
void close_alert(RunScreen& screen);
void sound_alarm(RunScreen& screen);
void show_log_notice(RunScreen& screen, std::string_view name);
void show_sending_notice(RunScreen& screen, std::string_view name, int number, std::string_view recipient);
void show_credits(RunScreen& screen, std::string_view version, int year);
// Bright white on black, every cell blank, the cursor home.
void clear_console(RunScreen& screen);

}  // namespace telward
