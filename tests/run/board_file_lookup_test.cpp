// How the run finds the board's files, run as a process: a folder that
// cannot be listed is a failure of the step that looked into it, never an
// absent file (by its mode, for a user who may search the folder but not
// list it, and by a failed request); and a FIFO, a device or a socket in a
// board file's place stops the run at once instead of holding it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/board_lookup.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

// A stop of the banned caller's run, read off standard error.
void expect_stop(const ProcessResult& run, const char* text, const char* location, int status,
                 const std::string& folder) {
  EXPECT_EQ(run.status, status) << run.err;
  const StopLine stop = parse_stop_line(run.err);
  ASSERT_TRUE(stop.found) << run.err;
  EXPECT_EQ(stop.text, text);
  EXPECT_EQ(stop.location, location);
  EXPECT_NE(stop.detail.find("the folder " + folder + " cannot be listed"), std::string::npos) << stop.detail;
}

// A folder that the node's user may search but not list (drwx--x--x,
// root's): before, the user file was taken for absent, the caller for
// nobody, and a banned caller passed with status 0.
TEST(FolderListing, AFolderThatCannotBeListedByItsModeStopsTheRun) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  for (const ListedPlace& place : listed_places) {
    SCOPED_TRACE(place.name);
    BoardFixture board;
    const std::string folder = place.arrange(board);
    open_to_everyone_but_listing(board, folder);
    const ProcessResult run = run_as_nobody(telward_binary(), board.environment());
    expect_stop(run, "Permission denied", place.run_stop, 2, folder);
    EXPECT_EQ(read_message_base(board.message_dir).headers.size(), 3u) << "nothing posted";
  }
}

// The same folder listed by its owner: the banned caller is found and
// refused as on any board.
TEST(FolderListing, TheSameBoardListedScreensTheCaller) {
  for (const ListedPlace& place : listed_places) {
    SCOPED_TRACE(place.name);
    BoardFixture board;
    place.arrange(board);
    const ProcessResult run = run_process(telward_binary(), board.environment());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// A file that does not exist yet in a folder that cannot be listed cannot
// be told from one stored in another case: the report file, made only once
// the caller matched, stops the run there, with the status of a match.
TEST(FolderListing, AFileToBeMadeInAFolderThatCannotBeListedStopsAfterTheMatch) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  BoardFixture board;
  open_to_everyone_but_listing(board, board.program_dir);
  const ProcessResult run = run_as_nobody(telward_binary(), board.environment());
  expect_stop(run, "Permission denied", "000C:0003", 1, board.program_dir);
  EXPECT_FALSE(path_exists(board.report_path()));
}

// A listing that fails on a request the system refuses: its stop text, for
// the first listing or the first entry read of the run, which is the
// place's own (every other path of the board exists as written).
TEST(FolderListing, AFailedListingRequestStopsTheRun) {
  const struct {
    const char* fault;
    const char* text;
  } faults[] = {
      {"opendir:1:ENOMEM", "Out of memory"},
      {"opendir:1:EMFILE", "Too many files"},
      {"opendir:1:EACCES", "Permission denied"},
      {"readdir:1:EIO", "Disk-media error"},
      {"readdir:3:ENOMEM", "Out of memory"},
  };
  for (const ListedPlace& place : listed_places) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(place.name) + ", " + fault.fault);
      BoardFixture board;
      const std::string folder = place.arrange(board);
      const ProcessResult run =
          run_process(telward_binary(), under_fault_injector(board.environment(), board.root / "counts", fault.fault));
      expect_stop(run, fault.text, place.run_stop, 2, folder);
      EXPECT_EQ(read_message_base(board.message_dir).headers.size(), 3u) << "nothing posted";
    }
  }
}

// ---- Files that are not files ----------------------------------------------

// The kinds of entry that may stand where a board file should be.
enum class Kind { fifo, device, socket };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::fifo: return "a FIFO";
    case Kind::device: return "a device";
    case Kind::socket: return "a socket";
  }
  return "";
}

// Puts an entry of `kind` at `path`, in place of whatever was there. The
// socket's descriptor is kept open while the test runs (returned).
int put_entry(Kind kind, const std::string& path) {
  std::remove(path.c_str());
  switch (kind) {
    case Kind::fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0) << path; return -1;
    case Kind::device: EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; return -1;
    case Kind::socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      EXPECT_LT(path.size(), sizeof address.sun_path) << path;
      path.copy(address.sun_path, sizeof address.sun_path - 1);
      EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
      return fd;
    }
  }
  return -1;
}

struct SocketHeld {
  int fd;
  ~SocketHeld() {
    if (fd >= 0) ::close(fd);
  }
};

// The step at which the run of a banned caller first opens each board file.
struct BoardFile {
  const char* name;
  std::function<std::string(const BoardFixture&)> path;
  const char* step;
  int status;
};

const BoardFile board_files[] = {
    {"TELWARD.FON", [](const BoardFixture& b) { return b.program_dir + "/TELWARD.FON"; }, "000C", 2},
    {"gtuser.bbs", [](const BoardFixture& b) { return b.board_dir + "/gtuser.bbs"; }, "0007", 2},
    {"_user.ctl", [](const BoardFixture& b) { return b.board_dir + "/_user.ctl"; }, "0009", 2},
    {"TELWARD.LOG", [](const BoardFixture& b) { return b.log_path(); }, "000B", 2},
    {"gt.cnf", [](const BoardFixture& b) { return b.board_dir + "/gt.cnf"; }, "0004", 2},
    {"TELWARD.DUP", [](const BoardFixture& b) { return b.report_path(); }, "000C", 1},
    {"MESSAGE.CTL", [](const BoardFixture& b) { return b.control_path(); }, "000D", 1},
};

// A FIFO held the run in its open until a signal came; a device as the list
// fed it bytes without end. Each now stops the run at once.
TEST(BoardFileKinds, AnythingButARegularFileStopsTheRunAtItsStep) {
  for (const Kind kind : {Kind::fifo, Kind::device, Kind::socket}) {
    for (const BoardFile& file : board_files) {
      SCOPED_TRACE(std::string(kind_name(kind)) + " as " + file.name);
      BoardFixture board;
      const std::string text_before = read_file(board.text_path("00001.MES"));
      const SocketHeld socket{put_entry(kind, file.path(board))};
      const auto started = std::chrono::steady_clock::now();
      const ProcessResult run = run_process(telward_binary(), board.environment(), 20);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      EXPECT_LT(seconds, 10.0) << "the run waited";
      EXPECT_EQ(run.status, file.status) << run.err;
      const StopLine stop = parse_stop_line(run.err);
      EXPECT_EQ(stop.text, "Path/File access error") << run.err;
      EXPECT_EQ(stop.location.substr(0, 4), file.step) << stop.location;
      EXPECT_EQ(read_file(board.text_path("00001.MES")), text_before) << "nothing posted";
    }
  }
}

}  // namespace
}  // namespace telward
