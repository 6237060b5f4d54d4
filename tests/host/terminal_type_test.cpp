// The console's terminal type from terminfo, the virtual console a
// descriptor is, and the console's own screen saved and put back through a
// file that stands in for its vcsa device.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "host/console_screen.h"
#include "host/terminal_type.h"
#include "support/console_screen_bytes.h"
#include "support/file_bytes.h"
#include "support/fixtures.h"

namespace telward {
namespace {

// One row of the terminfo table. When `known` is false the lookup must give no value, and the
// three fields after it are not compared.
struct TerminfoCase {
  const char* name;
  bool known;
  bool alternate_screen;
  int colours;
};

TEST(TerminalType, CapabilitiesComeFromTerminfo) {
  // The entries Debian's ncurses-base ships: the Linux console lacks an
  // alternate screen and has eight colours; xterm's entries have one.
  const TerminfoCase cases[] = {
      {"linux", true, false, 8},
      {"xterm-256color", true, true, 256},
      {"xterm", true, true, 8},
      {"vt100", true, false, 0},
      {"no-such-terminal-type", false, false, 0},
      {"", false, false, 0},
  };
  for (const TerminfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TerminalCapabilities> type = terminfo_capabilities(c.name);
    ASSERT_EQ(type.has_value(), c.known);
    // The ASSERT before this line leaves the test on a mismatch, so past it `type` holds a value
    // and may be dereferenced.
    if (!type) continue;
    EXPECT_EQ(type->alternate_screen, c.alternate_screen);
    EXPECT_EQ(type->colours, c.colours);
    // Bold has no column in the table because the known entries all have it, vt100 with its 0
    // colours included.
    EXPECT_TRUE(type->bold);
  }
  // Dereferenced without a check: the "linux" row above has already asserted that this entry is
  // found.
  EXPECT_TRUE(terminfo_capabilities("linux")->cursor_visibility);
  EXPECT_TRUE(terminfo_capabilities("linux")->blink);
}

TEST(TerminalType, OnlyAVirtualConsoleHasAScreenDevice) {
  support::PseudoTerminal pty;
  support::Pipe pipe;
  EXPECT_EQ(virtual_console_number(pty.terminal), -1) << "a pseudo-terminal is no virtual console";
  EXPECT_EQ(virtual_console_number(pipe.write_end), -1);
  // An invalid descriptor gives the same -1 as a descriptor that is open but no virtual console,
  // so callers have one value to test.
  EXPECT_EQ(virtual_console_number(-1), -1);

  EXPECT_EQ(virtual_console_screen_device(1), "/dev/vcsa1");
  EXPECT_EQ(virtual_console_screen_device(12), "/dev/vcsa12");
  EXPECT_EQ(virtual_console_screen_device(0), "/dev/vcsa") << "tty0 is the console in front";
  // The -1 of virtual_console_number maps to an empty path, so its result can be passed on without
  // a test in between.
  EXPECT_EQ(virtual_console_screen_device(-1), "");

  struct Case {
    const char* requested;
    const char* name;  // the entry taken
    bool alternate_screen;
    bool unknown;
  };
  const Case cases[] = {
      {"", "", true, false},                       // what the run always assumed
      {"linux", "linux", false, false},            // asked for: no alternate screen, but no vcsa either
      {"xterm-256color", "xterm-256color", true, false},
      {"no-such-terminal-type", "", true, true},   // reported, and the default taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // The descriptor is a pseudo-terminal in each row, so just the requested name varies, and the
    // console number and screen device stay at -1 and empty.
    const TerminalType type = console_terminal_type(c.requested, pty.terminal);
    EXPECT_EQ(type.name, c.name);
    EXPECT_EQ(type.capabilities.alternate_screen, c.alternate_screen);
    // This flag is what tells an unknown name from an empty request: both end with an empty name
    // and an alternate screen.
    EXPECT_EQ(type.requested_unknown, c.unknown);
    EXPECT_EQ(type.virtual_console, -1);
    EXPECT_EQ(type.screen_device, "");
  }
}

// `name` also becomes the test's suffix in the instantiation below, so it must be unique and hold
// letters, digits or underscores only.
struct SaveCase {
  const char* name;
  std::string content;  // the stand-in device's bytes; "missing": no file; "folder": a folder
  bool saved;
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SaveCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class ConsoleScreenSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(ConsoleScreenSave, SavesAndPutsBackCellsAndCursor) {
  const SaveCase& c = GetParam();
  support::ScratchDir dir;
  const std::string device = dir / "vcsa1";
  // The two marker words are not contents. An empty string is one, so the Empty case does create a
  // file, of 0 bytes.
  const bool file = c.content != "missing" && c.content != "folder";
  if (file) support::write_file(device, c.content);
  if (c.content == "folder") support::make_directory(device);
  {
    SavedConsoleScreen screen;
    EXPECT_EQ(screen.save(device), c.saved);
    EXPECT_EQ(screen.saved(), c.saved);
    EXPECT_EQ(screen.problem(), c.problem);
    // The check without saving must give the same words as save(), and an empty text for a device
    // that can be saved.
    EXPECT_EQ(screen_device_problem(device), c.problem);
    // The drawing covers the console meanwhile.
    if (file) support::write_file(device, std::string(c.content.size(), 'Z'));
    // The device now holds Z bytes of the same length, so the old content can come back from the
    // saved copy alone.
    EXPECT_EQ(screen.restore(), c.saved);
    if (c.saved) {
      EXPECT_EQ(support::read_file(device), c.content) << "the cells and the cursor as they were";
      // Different bytes go in first, so that a second restore that still wrote something would
      // show.
      support::write_file(device, "later");
      EXPECT_FALSE(screen.restore()) << "only once";
      EXPECT_EQ(support::read_file(device), "later");
    } else if (file) {
      EXPECT_EQ(support::read_file(device), std::string(c.content.size(), 'Z')) << "nothing written";
    }
  }
}

// A vcsa image is four header bytes and two bytes per cell: 25 rows of 80 take 4 + 25 * 80 * 2 =
// 4004 bytes, so the 1000 bytes of CutShort contradict their own header. LargeConsole puts the
// cursor on the last cell, column 239 and row 63, counted from 0.
INSTANTIATE_TEST_SUITE_P(
    Devices, ConsoleScreenSave,
    ::testing::Values(SaveCase{"WholeScreen", support::console_screen_bytes(25, 80, 4, 17), true, ""},
                      SaveCase{"LargeConsole", support::console_screen_bytes(64, 240, 239, 63), true, ""},
                      SaveCase{"CutShort", support::console_screen_bytes(25, 80, 0, 0).substr(0, 1000), false,
                               "it reads as no screen"},
                      SaveCase{"NoRows", support::console_screen_bytes(0, 80, 0, 0), false, "it reads as no screen"},
                      SaveCase{"Empty", "", false, "it reads as no screen"},
                      SaveCase{"Missing", "missing", false, "No such file or directory"},
                      SaveCase{"Folder", "folder", false, "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleScreenSave, UnreadableDeviceIsNotSaved) {
  support::ScratchDir dir;
  const std::string device = dir / "vcsa1";
  // The content is a whole screen, so a refusal can come from the file's mode and not from its
  // bytes.
  support::write_file(device, support::console_screen_bytes(25, 80, 0, 0));
  ::chmod(device.c_str(), 0200);
  if (::geteuid() != 0) {
    EXPECT_EQ(screen_device_problem(device), "Permission denied");
    return;
  }
  // Root reads every file: the look is made by a child that has become
  // "nobody", the device's owner still root.
  ::chmod(dir.path.c_str(), 0755);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // An EXPECT failing in the child would be recorded in the child's memory only, so the result
  // travels as an exit status. _exit also keeps the child from running the parent's destructors
  // and the rest of the tests.
  if (child == 0) {
    // The order matters: dropping the groups and the group id needs root's privileges, which the
    // change of user id gives up, so that one comes last.
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                         ::setresuid(65534, 65534, 65534) == 0;
    ::_exit(!dropped ? 3 : screen_device_problem(device) == "Permission denied" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only after a normal exit; a child killed by a signal fails here
  // instead.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the child could not become nobody; 1: the device was taken as usable";
}

TEST(ConsoleScreenSave, FifoInTheDevicesPlaceNeverHoldsTheRun) {
  support::ScratchDir dir;
  const std::string device = dir / "vcsa1";
  // The FIFO has no writer, so a plain blocking open for reading would wait without end and hang
  // the test.
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
  SavedConsoleScreen screen;
  EXPECT_FALSE(screen.save(device));
  EXPECT_EQ(screen.problem(), "it reads as no screen");
}

}  // namespace
}  // namespace telward
