// The host console with its output on a pipe: what reaches the terminal
// (drawing, the thread's own flushes, bells, the teardown) and a terminal
// that has gone away.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/ansi_decoder.h"
#include "support/console_screen_bytes.h"
#include "support/file_bytes.h"
#include "support/fixtures.h"
#include "host/host_console.h"
#include "pc/terminal.h"

namespace telward {
namespace {

using support::DecodedTerminal;
using support::decoded_cell;

// A pipe standing in for the terminal; its reading end never blocks.
struct TerminalPipe : support::Pipe {
  TerminalPipe() : Pipe(false) {}
};

HostConsoleSettings drawing_on(int fd) {
  HostConsoleSettings settings;
  settings.output = ConsoleOutput::ansi;
  settings.output_fd = fd;
  return settings;
}

TEST(HostConsoleDrawing, DrawsAtStartFlushesByItselfAndGivesTheTerminalBack) {
  TerminalPipe pipe;
  Screen screen;
  ScreenWrite(screen).clear(0x07);
  ScreenWrite(screen).put_text(1, 1, "first", 0x1E);
  ScreenWrite(screen).set_cursor_visible(false);
  HostConsole host;
  start_host_console(host, screen, drawing_on(pipe.write_end), nullptr);
  EXPECT_TRUE(host_drawing(host));
  EXPECT_FALSE(host_has_speaker(host));

  DecodedTerminal model;
  std::string stream = pipe.drain();
  EXPECT_EQ(stream.rfind("\x1b[?1049h", 0), 0u) << "starts on the alternate screen";
  support::feed(model, stream);
  EXPECT_EQ(decoded_cell(model, 1, 1).character, U'f');

  // No flush from this side: the host thread sends the change by itself.
  ScreenWrite(screen).put_text(13, 12, "progress", 0x0E);
  for (int i = 0; i < 400 && decoded_cell(model, 13, 19).character != U's'; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string more = pipe.drain();
    support::feed(model, more);
    stream += more;
  }
  EXPECT_EQ(decoded_cell(model, 13, 19).character, U's');
  EXPECT_EQ(decoded_cell(model, 13, 19).foreground, 11);

  ScreenWrite(screen).put_text(25, 1, "last", 0x0F);
  stop_host_console(host, 0);
  const std::string rest = pipe.drain();
  stream += rest;
  support::feed(model, rest);
  EXPECT_TRUE(model.errors.empty()) << model.errors.front();
  EXPECT_EQ(decoded_cell(model, 25, 4).character, U't') << "the last change is flushed at the stop";
  const std::string leave = terminal_leave_sequence;
  ASSERT_GE(stream.size(), leave.size());
  EXPECT_EQ(stream.substr(stream.size() - leave.size()), leave) << "the stream ends by giving the terminal back";
  EXPECT_FALSE(model.alternate);
  EXPECT_TRUE(model.cursor_visible);
  EXPECT_EQ(host_bytes_written(host), stream.size());

  stop_host_console(host, 0);
  host_flush(host);
  EXPECT_EQ(pipe.drain(), "") << "nothing after the teardown";
}

TEST(HostConsoleDrawing, BellsOnlyWhileDrawing) {
  struct Case {
    ConsoleOutput output;
    int bells;
  };
  for (const Case c : {Case{ConsoleOutput::ansi, 2}, Case{ConsoleOutput::none, 0}}) {
    TerminalPipe pipe;
    Screen screen;
    HostConsoleSettings settings = drawing_on(pipe.write_end);
    settings.output = c.output;
    HostConsole host;
    start_host_console(host, screen, settings, nullptr);
    host_bell(host);
    host_sweep_begins(host);  // no speaker on a pipe: one BEL
    host_tone(host, 1400, 0.001);
    ScreenWrite(screen).put_text(2, 2, "x", 0x07);
    host_flush(host);
    stop_host_console(host, 0);
    const std::string stream = pipe.drain();
    DecodedTerminal model;
    model.allow_bell = true;
    support::feed(model, stream);
    EXPECT_EQ(model.bells, c.bells);
    if (c.output == ConsoleOutput::none) {
      EXPECT_EQ(stream, "") << "no terminal writes at all";
    }
  }
}

TEST(HostConsoleDrawing, DeadTerminalIsTolerated) {
  TerminalPipe pipe;
  ::close(pipe.read_end);  // writes now fail with EPIPE (and raise SIGPIPE)
  pipe.read_end = -1;
  Screen screen;
  ScreenWrite(screen).clear(0x1F);
  HostConsole host;
  start_host_console(host, screen, drawing_on(pipe.write_end), nullptr);
  ScreenWrite(screen).put_text(3, 3, "still running", 0x1F);
  host_flush(host);
  host_bell(host);
  stop_host_console(host, 1);
  EXPECT_EQ(host_bytes_written(host), 0u);
}

// A console of a type without an alternate screen, as the Linux console
// is: nothing asks for one, the bright colours come through bold, and at
// the end its own screen is written back through the stand-in of its vcsa
// device, or, with none to read, it is cleared and the cursor homed.
TEST(HostConsoleDrawing, TypeWithoutAnAlternateScreenGetsItsScreenBack) {
  struct Case {
    const char* name;
    bool device;  // a readable stand-in for /dev/vcsaN
    ScreenReturn screen;
    const char* ending;
  };
  const Case cases[] = {
      {"saved", true, ScreenReturn::restored, "\x1b[0m\x1b[?25h"},
      {"nothing to save", false, ScreenReturn::cleared, "\x1b[0m\x1b[H\x1b[2J\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ScratchDir dir;
    const std::string before = support::console_screen_bytes(25, 80, 9, 3);
    if (c.device) support::write_file(dir / "vcsa2", before);
    TerminalPipe pipe;
    Screen screen;
    ScreenWrite(screen).clear(0x07);
    ScreenWrite(screen).put_text(1, 1, "bright", 0x1E);
    HostConsoleSettings settings = drawing_on(pipe.write_end);
    settings.terminal_type.name = "linux";
    settings.terminal_type.capabilities = TerminalCapabilities{
        .alternate_screen = false, .cursor_visibility = true, .colours = 8, .bold = true, .blink = true};
    settings.terminal_type.screen_device = dir / "vcsa2";
    HostConsole host;
    start_host_console(host, screen, settings, nullptr);
    EXPECT_EQ(host_screen_return(host), c.screen);
    // What the drawing does to the console's cells, as its vcsa shows them.
    if (c.device) support::write_file(dir / "vcsa2", std::string(before.size(), '#'));
    ScreenWrite(screen).put_text(2, 1, "more", 0x0F);
    stop_host_console(host, 0);

    const std::string stream = pipe.drain();
    EXPECT_EQ(stream.find("\x1b[?1049"), std::string::npos) << "no alternate screen asked for";
    DecodedTerminal model;
    support::feed(model, stream);
    EXPECT_TRUE(model.errors.empty()) << model.errors.front();
    ASSERT_GE(stream.size(), std::string(c.ending).size());
    EXPECT_EQ(stream.substr(stream.size() - std::string(c.ending).size()), c.ending);
    EXPECT_TRUE(model.cursor_visible);
    if (c.device) {
      EXPECT_EQ(support::read_file(dir / "vcsa2"), before) << "the console's cells and cursor as they were";
      EXPECT_EQ(decoded_cell(model, 1, 1).foreground, 3) << "yellow is brown in bold";
      EXPECT_TRUE(decoded_cell(model, 1, 1).bold);
      EXPECT_EQ(decoded_cell(model, 1, 1).background, 4);
      EXPECT_EQ(decoded_cell(model, 2, 1).foreground, 7);
      EXPECT_TRUE(decoded_cell(model, 2, 1).bold);
    } else {
      EXPECT_EQ(decoded_cell(model, 1, 1).character, U' ') << "cleared at the end";
      EXPECT_EQ(model.row, 1);
      EXPECT_EQ(model.column, 1);
    }
  }
}

}  // namespace
}  // namespace telward
