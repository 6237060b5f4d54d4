// The looks at the host that open nothing for writing: what a path is, who
// may do what to it, and whether a path opens as a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/files.h"
#include "host/terminal_device.h"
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

TEST(LookAtRights, OwnerModeAndTheEffectiveUsersRights) {
  ScratchDir dir;
  write_file(dir / "file", "x");
  ASSERT_EQ(::chmod((dir / "file").c_str(), 0640), 0);
  const PathRights file = look_at_rights(dir / "file");
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.directory);
  EXPECT_EQ(file.owner, ::geteuid());
  EXPECT_EQ(user_name(file.owner), effective_user_name());
  EXPECT_EQ(file.mode, 0640u);
  EXPECT_TRUE(file.readable);
  EXPECT_TRUE(file.writable);
  EXPECT_TRUE(look_at_rights(dir.path).directory);
  const PathRights absent = look_at_rights(dir / "none");
  EXPECT_FALSE(absent.exists);
  EXPECT_EQ(absent.failure, "");
  if (::geteuid() != 0) return;
  // As another user (nobody, in a child): a file of root's, mode 0644, reads
  // but does not write; a directory it may not search is neither.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "file").c_str(), 0644), 0);
  ::mkdir((dir / "closed").c_str(), 0700);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const PathRights theirs = look_at_rights(dir / "file");
    const PathRights closed = look_at_rights(dir / "closed");
    int fault = 0;
    if (theirs.owner != 0 || user_name(theirs.owner) != "root" || !theirs.readable || theirs.writable) fault |= 1;
    if (effective_user_name() != "nobody") fault |= 2;
    if (closed.readable || closed.writable || !closed.directory) fault |= 4;
    ::_exit(fault);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OpenTerminalDevice, OnlyATerminalCounts) {
  ScratchDir dir;
  write_file(dir / "file", "x");
  EXPECT_FALSE(open_terminal_device(dir / "file").terminal);
  EXPECT_FALSE(open_terminal_device(dir / "none").terminal);
  EXPECT_FALSE(open_terminal_device(dir.path).terminal);
  EXPECT_FALSE(open_terminal_device("/dev/null").terminal);
  EXPECT_FALSE(open_terminal_device("").terminal);
  EXPECT_FALSE(open_terminal_device(std::string("/dev/tty\0x", 10)).terminal);
  const support::PseudoTerminal terminal;
  EXPECT_TRUE(open_terminal_device(terminal.device).terminal);
}

// A console device gives its group write and not read (/dev/tty1: mode
// 620, group tty): a node's user in that group must be able to draw on it.
// As root, the open is made by a child that has become the user nobody,
// as the device's owner, since root's opens pass every mode.
TEST(IsTerminalDevice, ATerminalTheUserMayOnlyWriteOpens) {
  const support::PseudoTerminal terminal;
  ASSERT_EQ(::chmod(terminal.device.c_str(), 0200), 0);
  const bool as_root = ::geteuid() == 0;
  const uid_t nobody = 65534;
  if (as_root) {
    ASSERT_EQ(::chown(terminal.device.c_str(), nobody, nobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
    const TerminalDevice device = open_terminal_device(terminal.device);
    ::_exit(device.fd >= 0 && device.terminal ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a terminal open for writing alone failed";
}

}  // namespace
}  // namespace telward
