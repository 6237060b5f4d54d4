// The run's screens, checked cell by cell at every hold of a whole run on a
// scratch board, with the console's host replaced by a recorder.
#include <gtest/gtest.h>

#include <map>

#include "run/run_program.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

struct Frame {
  std::string event;
  ScreenSnapshot screen;
};

struct RecordedRun {
  std::vector<Frame> frames;
  int bells = 0;
  int tones = 0;
  int sweeps = 0;
  int exit_code = -1;

  // The first frame of `event` from `from` on whose screen holds `text` at
  // (row, column); -1 when there is none.
  int find(std::string_view event, int row, int column, std::string_view text, std::size_t from = 0) const;
};

std::string row_text(const ScreenSnapshot& screen, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const int index = cell_index(row, column) + static_cast<int>(i);
    if (index >= screen_rows * screen_columns) break;
    text += static_cast<char>(screen.cells[index].character);
  }
  return text;
}

std::uint8_t attribute_at(const ScreenSnapshot& screen, int row, int column) {
  return screen.cells[cell_index(row, column)].attribute;
}

int RecordedRun::find(std::string_view event, int row, int column, std::string_view text, std::size_t from) const {
  for (std::size_t i = from; i < frames.size(); ++i)
    if (frames[i].event == event && row_text(frames[i].screen, row, column, text.size()) == text)
      return static_cast<int>(i);
  return -1;
}

// Friday 25 March 1994, 14:30:05.
DateTime fixed_time() { return moment(1994, 3, 25, 14, 30, 5, 5); }

RecordedRun record_run(const std::map<std::string, std::string>& environment) {
  RecordedRun record;
  Console console;
  // Designed lengths, but a sleep that returns at once: every pause and tone
  // is made and recorded, and none takes time.
  console.delay_scale = 1;
  console.host.sleep = [](double) {};
  console.host.log_frame = [&](std::string_view event) {
    record.frames.push_back({std::string(event), console.screen.peek_snapshot()});
  };
  console.host.bell = [&] { ++record.bells; };
  console.host.tone = [&](int, double) { ++record.tones; };
  console.host.sweep_begins = [&] { ++record.sweeps; };
  RunScreen screen{console, make_run_colours()};
  RunHost host;
  host.now = fixed_time;
  host.environment = [&](std::string_view name) {
    const auto found = environment.find(std::string(name));
    return found == environment.end() ? std::string() : found->second;
  };
  RunValues values;
  record.exit_code = run_sequence(screen, host, values);
  return record;
}

TEST(ProgressLine, LeavesTheCellsThatDrawingEveryLineAtOnceLeaves) {
  // The writer publishes what fits and draws what runs on past the field;
  // the row must end as drawing each line whole would leave it, whether
  // the screen is looked at after every line or only at the end.
  const std::vector<std::string> lines = {"0299990000", "025551234  ", std::string(40, '7'), "1", "",
                                          std::string(29, '8'), std::string(30, '9'), "0311112222"};
  for (const bool look_each_time : {false, true}) {
    Console console;
    RunScreen screen{console, make_run_colours()};
    open_screening_window(screen);
    Console model;
    RunScreen model_screen{model, make_run_colours()};
    open_screening_window(model_screen);
    const ProgressLine progress(screen, "025551234");
    ProgressLine::Writer writer = progress.writer();
    std::vector<Cell> front{Cell{0x20, 0x0F}};
    for (const char byte : std::string("Comparing 025551234 Against "))
      front.push_back(Cell{static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(screen.colours.highlight)});
    // As the reader hands them out: one a line of a file.
    ScratchDir dir;
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    support::write_file(dir / "TELWARD.FON", content);
    LineReader reader(dir.path + "\\TELWARD.FON");
    std::size_t index = 0;
    reader.for_each([&](const LineView& view) {
      const std::string& line = lines[index++];
      writer.show(view);
      ScreenWrite(model.screen).field(13, 11, front, line, static_cast<std::uint8_t>(screen.colours.highlight), 58,
                                      Cell{0x20, 0x0F});
      if (look_each_time) {
        ASSERT_EQ(console.screen.peek_snapshot().cells, model.screen.peek_snapshot().cells) << "after [" << line << "]";
      }
    });
    reader.close();
    EXPECT_EQ(row_text(console.screen.peek_snapshot(), 13, 1, 80), row_text(model.screen.peek_snapshot(), 13, 1, 80));
    EXPECT_EQ(console.screen.peek_snapshot().cells, model.screen.peek_snapshot().cells);
  }
}

// An offered line is shown when the screen was looked at since the last
// line shown, and skipped otherwise; the first is always drawn.
TEST(ProgressLine, AnOfferedLineIsShownOnlyWhenTheScreenWasLookedAt) {
  Console console;
  RunScreen screen{console, make_run_colours()};
  open_screening_window(screen);
  const ProgressLine progress(screen, "025551234");
  ProgressLine::Writer writer = progress.writer();
  ScratchDir dir;
  support::write_file(dir / "TELWARD.FON", "0211111111\r\n0222222222\r\n0233333333\r\n0244444444\r\n");
  const auto shown = [&] { return row_text(console.screen.peek_snapshot(), 13, 40, 10); };
  LineReader reader(dir.path + "\\TELWARD.FON");
  std::vector<std::string> seen;
  reader.for_each([&](const LineView& line) {
    writer.offer(line);
    if (line.text() != "0222222222") seen.push_back(shown());  // no look after the second line
  });
  reader.close();
  // The first drawn at once; the second published (the screen was looked
  // at after the first); the third skipped (no look since the second), so
  // the look after it sees the second; the fourth published.
  EXPECT_EQ(seen, (std::vector<std::string>{"0211111111", "0222222222", "0244444444"}));
}

TEST(RunScreens, BannedCallerSeesEveryScreenInItsPlace) {
  BoardFixture board;
  const RecordedRun run = record_run(board.environment());
  EXPECT_EQ(run.exit_code, 1);

  // The phone notice over the main screen.
  const int notice = run.find("pause 2000", 13, 12, "Phone No For JOHN SMITH Is : 025551234");
  ASSERT_GE(notice, 0);
  const ScreenSnapshot& main = run.frames[notice].screen;
  EXPECT_EQ(row_text(main, 9, 12, 10), "25/03/1994");
  EXPECT_EQ(row_text(main, 9, 33, 14), "TELWARD v1.01\xE1");
  EXPECT_EQ(attribute_at(main, 9, 12), 0x5F);
  EXPECT_EQ(attribute_at(main, 9, 33), 0x5F);
  EXPECT_EQ(row_text(main, 17, 12, 35), "Current User Online Is : JOHN SMITH");
  EXPECT_EQ(attribute_at(main, 13, 12), 0x0E);
  EXPECT_EQ(row_text(main, 12, 10, 1), "\xD5");  // the notice window's corners
  EXPECT_EQ(row_text(main, 12, 69, 1), "\xB8");
  EXPECT_EQ(row_text(main, 14, 10, 1), "\xD4");
  EXPECT_EQ(attribute_at(main, 12, 10), 0x02);
  EXPECT_EQ(row_text(main, 7, 8, 1), "\xC9");  // the outer panel, raised
  EXPECT_EQ(attribute_at(main, 7, 8), 0x4F);
  EXPECT_EQ(attribute_at(main, 7, 71), 0x40);

  // One progress line per list line, each held for 1000 units.
  const int first = run.find("pause 1000", 13, 12, "Comparing 025551234 Against 0299990000");
  ASSERT_GT(first, notice);
  EXPECT_EQ(row_text(run.frames[first].screen, 13, 11, 1), " ");
  EXPECT_EQ(attribute_at(run.frames[first].screen, 13, 11), 0x0F);

  // The alert for the matching line.
  const int alarm = run.find("alarm", 11, 31, "\x10 OH NO! I'v Been \x11");
  ASSERT_GT(alarm, first);
  const ScreenSnapshot& alert = run.frames[alarm].screen;
  EXPECT_EQ(attribute_at(alert, 11, 31), 0x02);
  EXPECT_EQ(attribute_at(alert, 11, 32), 0x0F);
  EXPECT_EQ(attribute_at(alert, 11, 49), 0x02);
  EXPECT_EQ(row_text(alert, 11, 23, 1), "\xD5");
  EXPECT_EQ(row_text(alert, 12, 25, 31),
            "\xD2\xC4\xBF\x20\x20\xD2\x20\x20\xC2\x20\xD6\xC4\xC4\xBF\x20\xD6\xC4\xD2\xC4\xBF\x20\xD2\xC4\xC4\xBF\x20\xC4\xD2\xC4\xC4\xBF");
  EXPECT_EQ(row_text(alert, 14, 25, 31),
            "\xD0\xC4\xC4\xD9\x20\xD3\xC4\xC4\xD9\x20\xD3\xC4\xC4\xD9\x20\x20\x20\xD0\x20\x20\x20\xD0\xC4\xC4\xD9\x20\xC4\xD0\xC4\xC4\xD9");
  EXPECT_EQ(attribute_at(alert, 13, 25), 0x8E);
  EXPECT_EQ(run.sweeps, 5);
  EXPECT_EQ(run.tones, 55);

  // After the alert the screening window is back as it was.
  const int after = run.find("pause 1000", 13, 12, "Comparing 025551234 Against 025551234");
  ASSERT_GT(after, alarm);
  EXPECT_EQ(row_text(run.frames[after].screen, 11, 23, 35), row_text(main, 11, 23, 35));
  EXPECT_EQ(row_text(run.frames[after].screen, 12, 10, 1), "\xD5");

  const int log_notice = run.find("pause 2000", 13, 12, "Adding JOHN SMITH To Log File", after);
  ASSERT_GT(log_notice, after);

  // "JOHN SMITH Sending Msg #4 To SUE SYSOP " is 39 bytes: column 40 - 19.
  const int sending = run.find("pause 3000", 13, 21, "JOHN SMITH Sending Msg #4 To SUE SYSOP ");
  ASSERT_GT(sending, log_notice);

  const int credits = run.find("pause 3000", 8, 22, "Thank You For Using TELWARD v1.01\xE1");
  ASSERT_GT(credits, sending);
  const ScreenSnapshot& last = run.frames[credits].screen;
  EXPECT_EQ(attribute_at(last, 8, 22), 0x1F);
  EXPECT_EQ(row_text(last, 6, 20, 1), "\xC9");
  EXPECT_EQ(row_text(last, 9, 1, 19), std::string(19, ' '));  // the date cleared before the credits
  bool year_shown = false;
  for (int row : {12, 14, 16})
    for (int column = 21; column < 55; ++column)
      if (row_text(last, row, column, 4) == "1994") year_shown = true;
  EXPECT_TRUE(year_shown);
}

TEST(RunScreens, LongNoticeRunsOnPastTheWindowFrame) {
  BoardFixture board;
  board.write_caller_line("1 JOHNATHAN-ALEXANDER-MAXIMILIAN SMITHERSON-WORTHINGTON 2400 ANSI Y 1 60 NSW SYDNEY");
  const RecordedRun run = record_run(board.environment());
  const std::string notice = "Phone No For JOHNATHAN-ALEXANDER-MAXIMILIAN SMITHERSON-WORTHINGTON Is : ";
  const int frame = run.find("pause 2000", 13, 12, notice);
  ASSERT_GE(frame, 0);
  // Column 69 holds a letter of the text instead of the frame, and the text
  // goes on at column 1 of row 14.
  EXPECT_EQ(row_text(run.frames[frame].screen, 13, 69, 1), notice.substr(69 - 12, 1));
  EXPECT_EQ(row_text(run.frames[frame].screen, 14, 1, notice.size() - 69), notice.substr(69));
}

TEST(RunScreens, MissingProgramDirectoryShowsItsNoticeThenTheCredits) {
  BoardFixture board;
  auto environment = board.environment();
  environment.erase("QWXPATH");
  const RecordedRun run = record_run(environment);
  EXPECT_EQ(run.exit_code, 2) << "nothing was screened";
  EXPECT_EQ(run.bells, 3);
  ASSERT_GE(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0].event, "pause 3000");
  EXPECT_EQ(row_text(run.frames[0].screen, 12, 19, 42), "The QWXPATH Evironment variable is not SET");
  EXPECT_EQ(row_text(run.frames[0].screen, 14, 12, 57), "Place 'SET QWXPATH=drive:\\path' in your AUTOEXEC.BAT file");
  EXPECT_EQ(attribute_at(run.frames[0].screen, 12, 19), 0x0F);
  EXPECT_GE(run.find("pause 3000", 8, 22, "Thank You For Using TELWARD v1.01\xE1"), 1);
}

TEST(RunScreens, MissingBoardDirectoryShowsOnlyItsOwnNotice) {
  BoardFixture board;
  auto environment = board.environment();
  environment.erase("GTPATH");
  const RecordedRun run = record_run(environment);
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(row_text(run.frames[0].screen, 12, 20, 41), "The GTPATH Evironment variable is not SET");
  EXPECT_EQ(row_text(run.frames[0].screen, 14, 12, 56), "Place 'SET GTPATH=drive:\\path' in your AUTOEXEC.BAT file");
}

TEST(RunScreens, SendingNoticeOfEightyBytesStartsInTheLastColumn) {
  BoardFixture board;
  // A 43-byte caller name and a 19-byte sysop name make an 82-byte notice,
  // whose centring column 40 - 41 lies off the screen.
  board.write_caller_line("1 ABCDEFGHIJKLMNOPQRSTUVWXYZABCD EFGHIJKLMNOP 2400 ANSI Y 1 60 NSW SYDNEY");
  // A name longer than the user record's name field is found nowhere, so
  // the caller's number is empty and matches the list's empty line.
  board.write_list({""});
  write_file(board.board_dir + "/NODELIST.BBS", dos_lines({node_list_line("123/045", "SYSOP WITH A LONG NAME")}));
  const RecordedRun run = record_run(board.environment());
  // The name is cut to 19 columns by the node list: "SYSOP WITH A LONG N".
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD EFGHIJKLMNOP Sending Msg #4 To SYSOP WITH A LONG N ";
  ASSERT_GE(text.size(), 80u);
  const int frame = run.find("pause 3000", 13, 80, text);
  ASSERT_GE(frame, 0);
}

}  // namespace
}  // namespace telward
