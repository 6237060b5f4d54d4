// The screen log: the exact lines of a frame, and how a run numbers its
// frames and appends them to a log that earlier runs left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/ansi_decoder.h"
#include "pc/cp437.h"
#include "host/host_console.h"
#include "host/host_time.h"
#include "host/screen_log.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::ScratchDir;

// The check is an EXPECT, so an unfinished last line is reported and the lines are still returned;
// empty text passes and counts as a log with nothing in it.
std::vector<std::string> split_lines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the log ends with a whole line";
  return support::lines_of(text);
}

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Places cells at the edges of the grid, (1, 1), (1, 80) and (25, 80), so that an offset slip in
// either half of the frame shows up as a wrong line.
TEST(ScreenLogFrame, ExactLines) {
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).put_text(1, 1, "Hello", 0x1E);
  ScreenWrite(screen).put(1, 80, Cell{0x00, 0x70});
  ScreenWrite(screen).put(2, 1, Cell{0x01, 0x8E});
  ScreenWrite(screen).put(25, 80, Cell{0xDB, 0x0C});
  const std::string frame = screen_log_frame(3, "pause 1000", screen.peek_snapshot().cells);

  std::vector<std::string> expected;
  expected.push_back("@frame 3 pause 1000");
  // The 75 blanks are 74 cleared cells plus the cell at column 80: its character 0x00 is written
  // as a space, while its attribute 70 still appears in the attribute row below.
  expected.push_back("Hello" + std::string(75, ' '));
  expected.push_back("\u263A" + std::string(79, ' '));
  for (int row = 3; row <= 24; ++row) expected.push_back(std::string(80, ' '));
  expected.push_back(std::string(79, ' ') + "\u2588");
  // Two hex digits per cell: 5 + 74 + 1 cells give 160 digits.
  expected.push_back(repeat("1E", 5) + repeat("07", 74) + "70");
  expected.push_back("8E" + repeat("07", 79));
  for (int row = 3; row <= 24; ++row) expected.push_back(repeat("07", 80));
  expected.push_back(repeat("07", 79) + "0C");

  EXPECT_EQ(split_lines(frame), expected);
}

TEST(ScreenLogFrame, EveryByteAndAttributeInItsPlace) {
  Screen screen;
  // Character and attribute run in opposite directions, so swapping them is noticed. As 80 does
  // not divide 256, neighbouring rows differ too: k = 80 lands at row 2, column 1 with character
  // 80 and attribute 175, logged as "AF".
  for (int k = 0; k < screen_rows * screen_columns; ++k)
    ScreenWrite(screen).put(k / 80 + 1, k % 80 + 1,
               Cell{static_cast<std::uint8_t>(k % 256), static_cast<std::uint8_t>(255 - k % 256)});
  const std::vector<std::string> lines = split_lines(screen_log_frame(12, "alarm", screen.peek_snapshot().cells));
  // One header, 25 character rows and 25 attribute rows. This has to be an ASSERT, because the
  // loop below indexes up to lines[50].
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "@frame 12 alarm");
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int row = 1; row <= 25; ++row) {
    // The character rows are UTF-8, where one cell may take several bytes, so columns are counted
    // in code points; the attribute rows are plain hex digits and can be indexed by byte.
    const std::u32string characters = support::utf8_to_code_points(lines[row]);
    ASSERT_EQ(characters.size(), 80u) << "row " << row;
    const std::string& attributes = lines[25 + row];
    ASSERT_EQ(attributes.size(), 160u) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      const int k = (row - 1) * 80 + column - 1;
      EXPECT_EQ(characters[column - 1], cp437_code_point(static_cast<std::uint8_t>(k % 256)));
      const int attribute = 255 - k % 256;
      // The braces build a string of two characters; with parentheses the first digit would be
      // taken as a repeat count.
      const std::string digits{hex[attribute >> 4], hex[attribute & 15]};
      EXPECT_EQ(attributes.substr(2 * (column - 1), 2), digits);
    }
  }
}

TEST(ScreenLogFrame, LongEventTextIsCut) {
  Screen screen;
  const std::string event(200, 'e');
  const std::vector<std::string> lines = split_lines(screen_log_frame(1, event, screen.peek_snapshot().cells));
  ASSERT_EQ(lines.size(), 51u);
  // The limit applies to the event text alone; "@frame 1 " comes on top of it.
  EXPECT_EQ(lines[0], "@frame 1 " + std::string(screen_log_event_limit, 'e'));
}

// The frames of a log file, split into their header and their 50 lines.
struct LoggedFrame {
  std::string header;
  std::vector<std::string> rows;  // 25 character rows, then 25 attribute rows
};

// Reads frames of 51 lines starting at index `from`, which must not exceed the number of lines,
// since the subtraction below is unsigned. An incomplete frame at the end is not returned but
// fails the check on the remainder.
std::vector<LoggedFrame> frames_of(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<LoggedFrame> frames;
  for (std::size_t i = from; i + 51 <= lines.size(); i += 51)
    frames.push_back(LoggedFrame{lines[i], std::vector<std::string>(lines.begin() + i + 1, lines.begin() + i + 51)});
  EXPECT_EQ((lines.size() - from) % 51, 0u) << "whole frames only";
  return frames;
}

// With no console output, what a test observes comes from the log file alone.
HostConsoleSettings log_only(const std::string& path) {
  HostConsoleSettings settings;
  settings.output = ConsoleOutput::none;
  settings.screen_log_path = path;
  return settings;
}

TEST(HostConsoleScreenLog, NumbersFramesPerRunAndAppendsToAnEarlierLog) {
  ScratchDir dir;
  const std::string path = dir / "screen.log";
  support::write_file(path, "earlier run\n");

  Screen screen;
  ScreenWrite(screen).clear(0x07);
  {
    HostConsole host;
    start_host_console(host, screen, log_only(path), nullptr);
    ScreenWrite(screen).put_text(13, 12, "Comparing 025551234 Against 0123", 0x0E);
    host_log_frame(host, "pause 1000");
    ScreenWrite(screen).put_text(12, 25, "BUSTED", 0x8E);
    host_log_frame(host, "alarm");
    stop_host_console(host, 1);
    stop_host_console(host, 1);  // a second stop adds nothing
    // Logging after the stop adds nothing either: the expected headers go straight from "@frame 3
    // exit 1" to the next run's frame 1.
    host_log_frame(host, "pause 1000");
  }
  {
    HostConsole host;
    start_host_console(host, screen, log_only(path), nullptr);
    host_log_frame(host, "pause 2000");
    stop_host_console(host, 0);
  }

  const std::vector<std::string> lines = split_lines(support::read_file(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "earlier run");
  const std::vector<LoggedFrame> frames = frames_of(lines, 1);
  std::vector<std::string> headers;
  for (const LoggedFrame& frame : frames) headers.push_back(frame.header);
  EXPECT_EQ(headers, (std::vector<std::string>{"@frame 1 pause 1000", "@frame 2 alarm", "@frame 3 exit 1",
                                               "@frame 1 pause 2000", "@frame 2 exit 0"}));
  ASSERT_EQ(frames.size(), 5u);
  // Screen positions count from 1 and these indexes from 0, so row 13, column 12 is rows[12],
  // offset 11.
  EXPECT_EQ(frames[0].rows[12].substr(11, 9), "Comparing");
  EXPECT_EQ(frames[0].rows[11].substr(24, 6), "      ") << "the alert is not up yet";
  EXPECT_EQ(frames[1].rows[11].substr(24, 6), "BUSTED");
  // Attribute rows follow the 25 character rows at two digits per cell: column 25 starts at offset
  // 2 * 24 = 48, and the six letters of BUSTED take 12 digits.
  EXPECT_EQ(frames[1].rows[25 + 11].substr(48, 12), "8E8E8E8E8E8E");
}

// Start, log and stop must all get through without a usable log, and the missing folder must not
// be created on the way.
TEST(HostConsoleScreenLog, LogThatCannotBeWrittenIsLeftOut) {
  ScratchDir dir;
  const std::string path = dir / "missing-folder/screen.log";
  Screen screen;
  HostConsole host;
  start_host_console(host, screen, log_only(path), nullptr);
  host_log_frame(host, "pause 1000");
  stop_host_console(host, 0);
  EXPECT_FALSE(support::path_exists(dir / "missing-folder"));
}

// The tick handler keeps running with nothing drawn, so the clock's cells in
// the log hold the time.
TEST(HostConsoleScreenLog, TicksGoOnWithoutDrawingAndTheLogSeesTheClock) {
  ScratchDir dir;
  const std::string path = dir / "screen.log";
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  // Atomic because the handler runs on the host's thread while the test reads them; declared
  // before the host, they also outlive it.
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> last_tick{0};
  HostConsole host;
  start_host_console(host, screen, log_only(path), [&](std::uint32_t ticks) {
    ScreenWrite(screen).put_text(9, 58, "T" + std::to_string(ticks), 0x5F);
    // Stored before the count goes up, so once the test sees three calls a tick value is there to
    // read.
    last_tick = ticks;
    ++calls;
    return true;
  });
  // Polls for up to 400 * 5 ms = 2 s and leaves at the third call.
  for (int i = 0; i < 400 && calls < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(calls.load(), 3) << "the host thread calls the tick handler";
  host_log_frame(host, "pause 1000");
  stop_host_console(host, 0);
  const int after_stop = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(calls.load(), after_stop) << "no tick after the stop";

  const std::int64_t now = ticks_since_midnight(host_now());
  // Adding a day's ticks before the modulo keeps the gap right across midnight: a last tick of
  // 1573030 and a now of 10 give 20, not a negative number.
  const std::int64_t gap = (now - static_cast<std::int64_t>(last_tick.load()) + 1573040) % 1573040;
  EXPECT_LT(gap, 200) << "the tick count is the time of day";

  const std::vector<LoggedFrame> frames = frames_of(split_lines(support::read_file(path)), 0);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].rows[8].substr(57, 1), "T");
  // Column 58 is character offset 57, hence attribute offset 2 * 57 = 114.
  EXPECT_EQ(frames[0].rows[25 + 8].substr(114, 2), "5F");
}

}  // namespace
}  // namespace telward
