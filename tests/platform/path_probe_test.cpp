// The looks at the host that open nothing for writing: what a path is, and
// whether a path opens as a terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/terminal_device.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::ScratchDir;
using support::write_file;

TEST(LookAtPath, FilesDirectoriesAndAbsence) {
  ScratchDir dir;
  write_file(dir / "file", "x");
  const PathState file = look_at_path(dir / "file");
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.directory);
  EXPECT_TRUE(file.writable);
  const PathState directory = look_at_path(dir.path);
  EXPECT_TRUE(directory.exists);
  EXPECT_TRUE(directory.directory);
  EXPECT_TRUE(directory.writable);
  for (const std::string& absent : {dir / "none", dir / "none/below", dir / "file/below", std::string()}) {
    const PathState state = look_at_path(absent);
    EXPECT_FALSE(state.exists) << absent;
    EXPECT_EQ(state.failure, "") << absent;
  }
}

TEST(IsTerminalDevice, OnlyATerminalCounts) {
  ScratchDir dir;
  write_file(dir / "file", "x");
  EXPECT_FALSE(is_terminal_device(dir / "file"));
  EXPECT_FALSE(is_terminal_device(dir / "none"));
  EXPECT_FALSE(is_terminal_device(dir.path));
  EXPECT_FALSE(is_terminal_device("/dev/null"));
  EXPECT_FALSE(is_terminal_device(""));
  EXPECT_FALSE(is_terminal_device(std::string("/dev/tty\0x", 10)));
  const support::PseudoTerminal terminal;
  EXPECT_TRUE(is_terminal_device(terminal.device));
}

}  // namespace
}  // namespace telward
