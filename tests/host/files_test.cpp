// The host file layer: path resolution, the existence test, text lines in
// and out, record files and their lock, and the stop texts that failing
// operations raise.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "host/line_scan.h"
#include "support/fixtures.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

using support::capture_stop;
using support::lines_of;
using support::read_file;
using support::ScratchDir;
using support::write_file;

constexpr std::size_t block = 64 * 1024;  // the reader's block size

// Creates entries under `dir`: a name ending in "/" is a directory, any
// other a file holding "x".
void make_entries(const ScratchDir& dir, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (!entry.empty() && entry.back() == '/') {
      support::make_directory(dir / entry.substr(0, entry.size() - 1));
    } else {
      write_file(dir / entry, "x");
    }
  }
}

// The names in a directory, in byte order.
std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) return names;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> read_all_lines(const std::string& dos_path) {
  LineReader reader(dos_path);
  std::vector<std::string> lines;
  std::string line;
  while (reader.read(line)) lines.push_back(line);
  reader.close();
  return lines;
}

// A text with NUL bytes in it, from a literal.
template <std::size_t N>
std::string with_nuls(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- Child processes ----------------------------------------------------

// A forked child that reports through a pipe. The body runs in the child
// and returns its exit status; a Failure or any other exception escaping it
// ends the child with 99.
struct Child {
  pid_t pid = -1;
  int report = -1;  // read end of the child's pipe
};

template <typename Body>
Child start_child(Body body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_ends[0]);
    int status = 99;
    try {
      status = body(pipe_ends[1]);
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

void report_line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(fd, line.data(), line.size());
}

// The next line the child reported, without its LF; "<none>" when the child
// closed the pipe, "<timeout>" after a generous wait.
std::string next_report(const Child& child) {
  std::string line;
  for (;;) {
    pollfd ready{child.report, POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) return "<timeout>";
    char byte;
    if (::read(child.report, &byte, 1) != 1) return line.empty() ? "<none>" : line;
    if (byte == '\n') return line;
    line += byte;
  }
}

// Whether the child has ended, without collecting its status.
bool child_ended(const Child& child) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child.pid;
}

int finish_child(Child& child) {
  ::close(child.report);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- host_path ------------------------------------------------------------

TEST(HostPath, ResolvesEachComponentWithoutRegardToAsciiCase) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::string tail;      // appended to the scratch directory
    std::string expected;  // the host path below the scratch directory
  };
  const Case cases[] = {
      {"file in upper case", {"GT.CNF"}, "\\gt.cnf", "/GT.CNF"},
      {"exact name", {"gt.cnf"}, "\\gt.cnf", "/gt.cnf"},
      {"directory and file", {"BOARD/", "BOARD/GT.CNF"}, "\\board\\Gt.Cnf", "/BOARD/GT.CNF"},
      {"three levels", {"Board/", "Board/GTMSGS/", "Board/GTMSGS/00001.MES"},
       "\\BOARD\\gtmsgs\\00001.mes", "/Board/GTMSGS/00001.MES"},
      {"doubled backslash", {"BOARD/", "BOARD/GT.CNF"}, "\\board\\\\gt.cnf", "/BOARD//GT.CNF"},
      {"backslash tail", {"BOARD/"}, "\\board\\", "/BOARD/"},
      {"byte-for-byte equal wins", {"GT.CNF", "Gt.cnf", "gt.cnf"}, "\\Gt.cnf", "/Gt.cnf"},
      {"else first in byte order", {"gt.cnf", "Gt.cnf", "GT.CNF"}, "\\gT.CNF", "/GT.CNF"},
      {"byte order decides at a later byte", {"gt.cNF", "gt.Cnf"}, "\\GT.CNF", "/gt.Cnf"},
      {"missing file keeps its name", {"BOARD/"}, "\\board\\New.Txt", "/BOARD/New.Txt"},
      // Below a missing directory nothing is looked up, not even where a
      // matching name exists one level up.
      {"missing directory", {"BOARD/", "GT.CNF"}, "\\nodir\\board\\gt.cnf", "/nodir/board/gt.cnf"},
      {"file in place of a directory", {"GT.CNF"}, "\\gt.cnf\\x", "/GT.CNF/x"},
      {"dot components", {"BOARD/", "GT.CNF"}, "\\board\\.\\..\\gt.cnf", "/BOARD/./../GT.CNF"},
      // Only ASCII letters fold: code page 437 e-acute (82) and E-acute (90)
      // are different names, and so are "@" and "`", "[" and "{", which
      // differ by the same bit as the letters do.
      {"CP437 letters do not fold", {"\x82T\x82"}, "\\\x90t\x90", "/\x90t\x90"},
      {"CP437 bytes kept while ASCII folds", {"\x82T\x82"}, "\\\x82t\x82", "/\x82T\x82"},
      {"punctuation does not fold", {"A@B", "X[1]"}, "\\a`b", "/a`b"},
      {"brackets do not fold", {"X[1]"}, "\\x{1}", "/x{1}"},
      {"punctuation in the entry does not fold", {"a`b"}, "\\A@B", "/A@B"},
      {"brackets in the entry do not fold", {"x{1}", "x~"}, "\\X[1]", "/X[1]"},
      {"tilde and caret differ", {"x~"}, "\\X^", "/X^"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    make_entries(dir, c.entries);
    EXPECT_EQ(host_path(dir.path + c.tail, Operation::open_read), dir.path + c.expected) << c.name;
  }
}

TEST(HostPath, EmptyDirectoryTextMeansTheRoot) {
  // As it is at the end of a run without QWXPATH.
  EXPECT_EQ(host_path("\\TELWARD.DUP", Operation::open_read), "/TELWARD.DUP");
  EXPECT_EQ(host_path("", Operation::open_read), "");
}

TEST(HostPath, CreatedFilesTakeTheirNameAsWritten) {
  ScratchDir dir;
  make_entries(dir, {"BOARD/"});
  TextWriter shared = TextWriter::open_shared_append(dir.path + "\\board\\New.Txt");
  shared.close();
  TextWriter appended = TextWriter::open_append(dir.path + "\\board\\Telward.Log");
  appended.close();
  RecordFile records = RecordFile::open_update(dir.path + "\\board\\Message.Ctl");
  records.close();
  FileLock lock;
  lock.wait_for(dir.path + "\\board\\Telward.Dup");
  lock.release();
  EXPECT_EQ(listing(dir / "BOARD"),
            (std::vector<std::string>{"Message.Ctl", "New.Txt", "Telward.Dup", "Telward.Log"}));
}

TEST(HostPath, ExistingFilesAreReusedWhateverTheCaseWritten) {
  ScratchDir dir;
  write_file(dir / "TELWARD.LOG", "old\r\n");
  write_file(dir / "TELWARD.DUP", "report\r\n");
  TextWriter appended = TextWriter::open_append(dir.path + "\\telward.log");
  appended.write_whole("new\r\n");
  appended.close();
  TextWriter shared = TextWriter::open_shared_append(dir.path + "\\telward.dup");
  shared.append_locked("header\r\n", "more\r\n");
  shared.close();
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"TELWARD.DUP", "TELWARD.LOG"}));
  EXPECT_EQ(read_file(dir / "TELWARD.LOG"), "old\r\nnew\r\n");
  EXPECT_EQ(read_file(dir / "TELWARD.DUP"), "report\r\nmore\r\n");
}

// ---- Drives -------------------------------------------------------------------

// The drive table handed to the file layer for one test, and none again
// afterwards.
struct DrivesInUse {
  explicit DrivesInUse(const DriveTable& drives) { use_file_rules(FileRules{drives, default_lock_wait}); }
  ~DrivesInUse() { use_file_rules(FileRules{}); }
  DrivesInUse(const DrivesInUse&) = delete;
  DrivesInUse& operator=(const DrivesInUse&) = delete;
};

TEST(DriveTable, OnlyAnAbsoluteFolderNamesADrive) {
  DriveTable drives;
  EXPECT_TRUE(drives.name_drive('C', "/srv/bbs/c"));
  EXPECT_TRUE(drives.name_drive('d', "/srv/bbs/d/"));
  EXPECT_FALSE(drives.name_drive('E', "srv/bbs/e"));
  EXPECT_FALSE(drives.name_drive('F', ""));
  EXPECT_FALSE(drives.name_drive('1', "/srv"));
  EXPECT_EQ(drives.folder('C'), "/srv/bbs/c");
  EXPECT_EQ(drives.folder('c'), "/srv/bbs/c");
  EXPECT_EQ(drives.folder('D'), "/srv/bbs/d/");
  EXPECT_EQ(drives.folder('E'), "");
  EXPECT_EQ(drives.folder('F'), "");
  EXPECT_EQ(drives.folder('1'), "");
  EXPECT_EQ(drive_variable('C'), "TELWARD_DRIVE_C");
  EXPECT_EQ(path_drive("C:\\BBS"), 'C');
  EXPECT_EQ(path_drive("c:bbs"), 'C');
  EXPECT_EQ(path_drive("z:"), 'Z');
  for (const char* none : {"", "C", "\\C:", "1:\\x", "CC:\\x", "@:x", "[:x"}) EXPECT_EQ(path_drive(none), 0) << none;
}

// A path with a drive letter is taken on that drive's host folder, then
// looked up as any other; one without is taken as it is.
TEST(HostPath, ADrivesPathsLieInItsHostFolder) {
  ScratchDir dir;
  make_entries(dir, {"BBS/", "BBS/LOGS/", "BBS/LOGS/TELWARD.LOG", "d/", "d/MSGS/"});
  DriveTable drives;
  ASSERT_TRUE(drives.name_drive('C', dir.path));
  ASSERT_TRUE(drives.name_drive('D', dir.path + "/d//"));
  ASSERT_TRUE(drives.name_drive('R', "/"));
  const DrivesInUse in_use(drives);
  const struct {
    std::string dos_path;
    std::string expected;
  } cases[] = {
      {"C:\\BBS\\LOGS\\TELWARD.LOG", dir.path + "/BBS/LOGS/TELWARD.LOG"},
      {"c:\\bbs\\logs\\telward.log", dir.path + "/BBS/LOGS/TELWARD.LOG"},   // the letter's case and the names'
      {"C:BBS\\LOGS", dir.path + "/BBS/LOGS"},                                  // from the drive's root
      {"C:\\TELWARD.FON", dir.path + "/TELWARD.FON"},                           // a file to be made
      {"C:", dir.path + "/"},
      {"D:\\msgs\\GTMSGS", dir.path + "/d/MSGS/GTMSGS"},                       // trailing "/" in the value
      {"d:msgs", dir.path + "/d/MSGS"},
      {"R:\\" + dir.path.substr(1) + "\\bbs", dir.path + "/BBS"},              // the host's root as a drive
      {dir.path + "\\bbs\\logs", dir.path + "/BBS/LOGS"},                    // no drive: as it is
      {"\\TELWARD.DUP", dir.path + "/TELWARD.DUP"},                          // from the root: the current drive, C:
  };
  for (const auto& c : cases) {
    const HostPathLookup lookup = look_up_host_path(c.dos_path);
    EXPECT_EQ(lookup.path, c.expected) << c.dos_path;
    EXPECT_EQ(lookup.unnamed_drive, 0) << c.dos_path;
    EXPECT_EQ(lookup.error, 0) << c.dos_path;
    EXPECT_EQ(host_path(c.dos_path, Operation::open_read), c.expected) << c.dos_path;
  }
}

// A path from the root without a letter ("\BBS\LOGS", as DOS configurations
// often write) is on the board's current drive once any drive is named; a
// board that names no drive keeps host paths, and a path written the host's
// way ("/srv/...") is the host's whatever is named.
TEST(HostPath, APathFromTheRootWithoutALetterIsOnTheCurrentDrive) {
  ScratchDir dir;
  support::make_directory(dir / "c");
  support::make_directory(dir / "c/BBS");
  support::make_directory(dir / "d");
  support::make_directory(dir / "d/BBS");
  const std::string c = dir / "c";
  const std::string d = dir / "d";
  const struct {
    const char* name;
    std::vector<std::pair<char, std::string>> named;
    char current;  // 0: not set (C:)
    std::string dos_path;
    std::string expected;  // empty: on an unnamed drive
    char unnamed;
  } cases[] = {
      {"on C: by default", {{'C', c}}, 0, "\\bbs\\LOGS", c + "/BBS/LOGS", 0},
      {"on the current drive D:", {{'C', c}, {'D', d}}, 'D', "\\BBS\\logs", d + "/BBS/logs", 0},
      {"a letter still names its own drive", {{'C', c}, {'D', d}}, 'D', "C:\\BBS", c + "/BBS", 0},
      {"the current drive not named", {{'D', d}}, 0, "\\BBS\\LOGS", "", 'C'},
      {"the current drive E: not named", {{'C', c}}, 'E', "\\BBS", "", 'E'},
      // A folder no host has: a board kept in /bbs, as the README sets one up,
      // would otherwise be found in place of /BBS whatever its case.
      {"no drive named: the host's root", {}, 'D', "\\TELWARD-NO-SUCH-BBS\\LOGS", "/TELWARD-NO-SUCH-BBS/LOGS", 0},
      {"a host path", {{'C', c}}, 0, d + "/bbs", d + "/BBS", 0},
      {"a relative path", {{'C', c}}, 0, "BBS\\LOGS", "BBS/LOGS", 0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    DriveTable drives;
    for (const auto& [letter, folder] : each.named) ASSERT_TRUE(drives.name_drive(letter, folder));
    if (each.current != 0) {
      ASSERT_TRUE(drives.set_current_drive(each.current));
    }
    const DrivesInUse in_use(drives);
    const HostPathLookup lookup = look_up_host_path(each.dos_path);
    EXPECT_EQ(lookup.path, each.expected);
    EXPECT_EQ(lookup.unnamed_drive, each.unnamed);
    if (each.unnamed == 0) continue;
    try {
      host_path(each.dos_path, Operation::open_read);
      ADD_FAILURE() << "no stop";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.text, "Path not found");
      EXPECT_NE(failure.note.find(drive_variable(each.unnamed)), std::string::npos) << failure.note;
    }
  }
}

TEST(DriveTable, TheCurrentDriveIsALetter) {
  DriveTable drives;
  EXPECT_EQ(drives.current_drive(), 'C');
  EXPECT_TRUE(drives.set_current_drive('d'));
  EXPECT_EQ(drives.current_drive(), 'D');
  for (const char none : {'1', ':', '@', '[', '\\', '\0'}) EXPECT_FALSE(drives.set_current_drive(none)) << none;
  EXPECT_EQ(drives.current_drive(), 'D');
  EXPECT_FALSE(drives.any_named());
  ASSERT_TRUE(drives.name_drive('q', "/q"));
  EXPECT_TRUE(drives.any_named());
}

// A drive that is not named: nothing is looked up, nothing made, and the
// stop names the path as formed and the variable to set.
TEST(HostPath, AnUnnamedDriveIsPathNotFoundNamingItsVariable) {
  ScratchDir dir;
  DriveTable drives;
  ASSERT_TRUE(drives.name_drive('C', dir.path));
  const DrivesInUse in_use(drives);
  const HostPathLookup lookup = look_up_host_path("e:\\BBS\\LOGS");
  EXPECT_EQ(lookup.unnamed_drive, 'E');
  EXPECT_EQ(lookup.path, "");
  const struct {
    const char* name;
    std::function<void()> action;
    Operation operation;
  } uses[] = {
      {"append", [] { TextWriter::open_append("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_append},
      {"shared append", [] { TextWriter::open_shared_append("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_append},
      {"read", [] { LineReader("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_read},
      {"exists", [] { file_exists("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_read},
      {"records", [] { RecordFile::open_update("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_records},
      {"shared records", [] { RecordFile::open_shared("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::open_records},
      {"lock", [] {
         FileLock lock;
         lock.wait_for("E:\\BBS\\LOGS\\TELWARD.LOG");
       }, Operation::open_append},
      {"delete", [] { delete_file("E:\\BBS\\LOGS\\TELWARD.LOG"); }, Operation::delete_file},
  };
  for (const auto& use : uses) {
    try {
      use.action();
      ADD_FAILURE() << use.name << ": nothing raised";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.text, "Path not found") << use.name;
      EXPECT_EQ(failure.operation, use.operation) << use.name;
      EXPECT_EQ(failure.path, "E:\\BBS\\LOGS\\TELWARD.LOG") << use.name;
      EXPECT_EQ(failure.host_path, "") << use.name << ": the path has no host path";
      EXPECT_EQ(failure.note, "drive E: is not named: set TELWARD_DRIVE_E to the host folder of the board's E: drive")
          << use.name;
    }
  }
  EXPECT_TRUE(listing(dir.path).empty());
  EXPECT_FALSE(support::path_exists("E:")) << "made in the working directory";
}

// A folder that may be searched but not listed (drwx--x--x, root's), looked
// into by another user: a name stored in another case cannot be found, and
// that is a failure, not an absence; a name stored as written still opens.
TEST(HostPath, AFolderThatCannotBeListedIsAFailureNotAnAbsence) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to look as another user";
  ScratchDir dir;
  make_entries(dir, {"BBS/", "BBS/_User.Ctl", "BBS/GT.CNF"});
  ::chmod(dir.path.c_str(), 0755);
  ::chmod((dir / "BBS").c_str(), 0711);
  ::chmod((dir / "BBS/_User.Ctl").c_str(), 0644);
  ::chmod((dir / "BBS/GT.CNF").c_str(), 0644);
  const std::string dos_dir = dir.path;
  Child child = start_child([&](int report) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 98;
    const HostPathLookup lookup = look_up_host_path(dos_dir + "\\bbs\\_user.ctl");
    report_line(report, std::to_string(lookup.error) + " " + lookup.unlisted_folder);
    try {
      RecordFile::open_shared(dos_dir + "\\bbs\\_user.ctl");
      report_line(report, "opened");
    } catch (const Failure& failure) {
      report_line(report, failure.text + "; " + failure.note);
    }
    report_line(report, RecordFile::open_shared(dos_dir + "\\BBS\\_User.Ctl") ? "found" : "absent");
    report_line(report, support::stop_text_of([&] { LineReader(dos_dir + "\\BBS\\GT.CNF"); }));
    return 0;
  });
  EXPECT_EQ(next_report(child), std::to_string(EACCES) + " " + dir.path + "/BBS");
  EXPECT_EQ(next_report(child), "Permission denied; the folder " + dir.path + "/BBS cannot be listed");
  EXPECT_EQ(next_report(child), "found");
  EXPECT_EQ(next_report(child), "");
  EXPECT_EQ(finish_child(child), 0);
}

// ---- file_exists ----------------------------------------------------------

TEST(FileExists, IsTrueOnlyForAFileThatOpens) {
  const std::string long_directory(60, 'D');
  const std::string long_file(40, 'f');
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool below_scratch;  // the path is the scratch directory followed by `path`
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"empty path", {}, false, "", false},
      {"only a NUL", {"A"}, false, with_nuls("\0"), false},
      {"existing file", {"GT.CNF"}, true, "\\GT.CNF", true},
      {"case-differing name", {"GT.CNF"}, true, "\\gt.cnf", true},
      // The lower-case name matches only once the path is cut at the NUL.
      {"stops at a NUL", {"A"}, true, with_nuls("\\a\0x"), true},
      {"NUL in a directory name", {"BOARD/", "BOARD/GT.CNF"}, true, with_nuls("\\board\0\\gt.cnf"), false},
      {"directory", {"BOARD/"}, true, "\\board", false},
      {"missing file", {"GT.CNF"}, true, "\\gt.cfg", false},
      {"missing directory", {"GT.CNF"}, true, "\\nodir\\gt.cnf", false},
      {"longer than 79 bytes", {long_directory + "/", long_directory + "/" + long_file}, true,
       "\\" + long_directory + "\\" + long_file, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    make_entries(dir, c.entries);
    const std::string path = c.below_scratch ? dir.path + c.path : c.path;
    EXPECT_EQ(file_exists(path), c.expected) << c.name;
  }
}

// Only a path that is not there is absent: a test that fails in any other way
// may have missed a file that is there, so it stops the run.
TEST(FileExists, AnyOtherFailureStops) {
  ScratchDir dir;
  write_file(dir / "LOCKED.DUP", "report\r\n");
  EXPECT_EQ(support::stop_text_of([&] { file_exists(dir.path + "\\" + std::string(NAME_MAX + 1, 'N')); }),
            "Bad file name");
  if (::geteuid() != 0) {
    ::chmod((dir / "LOCKED.DUP").c_str(), 0);
    EXPECT_EQ(support::stop_text_of([&] { file_exists(dir.path + "\\LOCKED.DUP"); }), "Permission denied");
  }
}

TEST(FileExists, DoesNotCreateOrOpenForWriting) {
  ScratchDir dir;
  EXPECT_FALSE(file_exists(dir.path + "\\TELWARD.DUP"));
  EXPECT_TRUE(listing(dir.path).empty());
}

// ---- LineReader -----------------------------------------------------------

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> expected;
};

// The lines of `text` as the plain search splits them (byte by byte to the
// first CR or LF), each cut to what the reader keeps: the measure the
// reader's block walk is held to.
std::vector<std::string> plain_lines(std::string_view text) {
  std::vector<std::string> lines;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at != end) {
    const char* stop = at;
    while (stop != end && *stop != '\r' && *stop != '\n') ++stop;
    lines.emplace_back(at, static_cast<std::size_t>(std::min<std::ptrdiff_t>(stop - at, LineView::kept_most)));
    if (stop == end) break;
    at = stop + 1;
    if (*stop == '\r' && at != end && *at == '\n') ++at;
  }
  return lines;
}

std::vector<LineCase> line_cases() {
  // Lines that end a block's last byte but one: lines of 63 bytes, then one
  // of the rest; `before_end(...)` is their lines followed by others.
  std::string filler;
  std::vector<std::string> filler_lines;
  while (filler.size() + 64 < block - 100) {
    filler_lines.emplace_back(63, static_cast<char>('f' + filler_lines.size() % 3));
    filler += filler_lines.back() + "\n";
  }
  const std::string end_line(block - 1 - filler.size(), 'a');
  const std::string full_block_less_one = filler + end_line;
  const auto before_end = [&](const std::vector<std::string>& after) {
    std::vector<std::string> lines = filler_lines;
    lines.push_back(end_line);
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
  };
  const std::string full_block(block, 'b');
  const std::string long_line(100000, 'L');
  const std::string kept(LineView::kept_most, 'L');
  const std::string chunk_less_one(line_scan::chunk_size - 1, 'c');
  return {
      {"empty file", "", {}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"lone LF", "one\ntwo\n", {"one", "two"}},
      {"mixed", "a\r\nb\rc\nd\r\n", {"a", "b", "c", "d"}},
      {"last line without ending", "first\r\nlast", {"first", "last"}},
      {"only a line without ending", "last", {"last"}},
      {"empty lines", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"only line endings", "\n\n", {"", ""}},
      {"CR then CR LF", "\r\r\n", {"", ""}},
      {"LF then CR", "\n\r", {"", ""}},
      {"CR CR", "a\r\r", {"a", ""}},
      {"LF then CR LF", "a\n\r\nb", {"a", "", "b"}},
      {"LF LF after CR", "a\r\n\nb", {"a", "", "b"}},
      {"bytes kept", with_nuls("\x00\x1A\xFF\xE1 x\t\r\n\x1A\r\n\xB3\xC4"),
       {with_nuls("\x00\x1A\xFF\xE1 x\t"), "\x1A", "\xB3\xC4"}},
      {"NUL bytes only", std::string(200, '\0') + "\r\n", {std::string(200, '\0')}},
      {"CR at a chunk's end, LF at the next one's start", chunk_less_one + "\r\nnext\r\n", {chunk_less_one, "next"}},
      {"CR at a chunk's end, CR at the next one's start", chunk_less_one + "\r\rnext", {chunk_less_one, "", "next"}},
      {"LF at a chunk's end, LF at the next one's start", chunk_less_one + "\n\nz", {chunk_less_one, "", "z"}},
      {"LF at a chunk's start after its text", chunk_less_one + "c\nz", {chunk_less_one + "c", "z"}},
      {"a line over several chunks", std::string(200, 'x') + "\r\ny", {std::string(200, 'x'), "y"}},
      {"CR at block end, LF in next block", full_block_less_one + "\r\nnext\r\n", before_end({"next"})},
      {"CR at block end, its LF alone in the last block", full_block_less_one + "\r\n", before_end({})},
      {"CR at block end, no LF after", full_block_less_one + "\rnext", before_end({"next"})},
      {"CR at block end and file end", full_block_less_one + "\r", before_end({})},
      {"CR at block end, CR LF after", full_block_less_one + "\r\r\n", before_end({""})},
      {"CR LF at block end, LF after", filler + end_line.substr(1) + "\r\n\nz", [&] {
         std::vector<std::string> lines = filler_lines;
         lines.insert(lines.end(), {end_line.substr(1), "", "z"});
         return lines;
       }()},
      {"LF at block end", full_block_less_one + "\n\nz", before_end({"", "z"})},
      {"line fills a block", full_block + "\r\nz", {full_block.substr(0, kept.size()), "z"}},
      {"line fills a block, no ending", full_block, {full_block.substr(0, kept.size())}},
      {"a line of the kept size", kept + "\r\nz", {kept, "z"}},
      {"a line of the kept size across blocks", std::string(block - 100, 'a') + "\n" + kept + "\r\nz",
       {std::string(block - 100, 'a').substr(0, kept.size()), kept, "z"}},
      {"100,000-byte line", long_line + "\r\nend\r\n", {kept, "end"}},
      {"100,000-byte line, no ending", "start\n" + long_line, {"start", kept}},
      {"three blocks in one line", std::string(3 * block + 7, 'm') + "\r", {std::string(kept.size(), 'm')}},
  };
}

// The chunk masks: a line ends at every CR and at every LF that no CR comes
// right before, across the chunk's edge too.
TEST(LineScan, ChunkEndsMarkEveryCrAndEveryLfWithoutItsCr) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, char>> bytes;  // positions in the chunk
    std::uint64_t after_cr;
    std::uint64_t ends, skips, lead, carry;
  };
  const Case cases[] = {
      {"none", {}, 0, 0, 0, 0, 0},
      {"CR and LF alone", {{3, '\r'}, {9, '\n'}}, 0, (1ULL << 3) | (1ULL << 9), 0, 0, 0},
      {"CR LF", {{3, '\r'}, {4, '\n'}}, 0, 1ULL << 3, 1ULL << 3, 0, 0},
      {"LF CR", {{3, '\n'}, {4, '\r'}}, 0, (1ULL << 3) | (1ULL << 4), 0, 0, 0},
      {"CR CR LF", {{3, '\r'}, {4, '\r'}, {5, '\n'}}, 0, (1ULL << 3) | (1ULL << 4), 1ULL << 4, 0, 0},
      {"CR at the chunk's end", {{63, '\r'}}, 0, 1ULL << 63, 0, 0, 1},
      {"LF at the start after a CR", {{0, '\n'}}, 1, 0, 0, 1, 0},
      {"LF at the start after no CR", {{0, '\n'}}, 0, 1, 0, 0, 0},
      {"CR at the start after a CR", {{0, '\r'}}, 1, 1, 0, 0, 0},
      {"LF at the end", {{63, '\n'}}, 0, 1ULL << 63, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<char, line_scan::chunk_size> chunk;
    chunk.fill('7');
    for (const auto& [at, byte] : c.bytes) chunk[at] = byte;
    const line_scan::ChunkEnds found = line_scan::chunk_ends(chunk.data(), c.after_cr);
    EXPECT_EQ(found.ends, c.ends) << c.name;
    EXPECT_EQ(found.skips, c.skips) << c.name;
    EXPECT_EQ(found.lead, c.lead) << c.name;
    EXPECT_EQ(found.carry, c.carry) << c.name;
  }
}

// The endings counted by kind from the chunk masks, chunk after chunk, are
// those of a walk byte by byte: a CR LF once, a CR and an LF alone each
// once, wherever a chunk's edge falls. Texts of CR, LF and one other byte,
// made by a fixed generator, several chunks long.
TEST(LineScan, EndingCountsAreThoseOfAWalkByteByByte) {
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % 3;
  };
  for (int text_number = 0; text_number < 400; ++text_number) {
    const std::size_t size = 1 + static_cast<std::size_t>(text_number) * 3 % 400;
    std::string text(size, 'x');
    for (char& byte : text) byte = "\r\nx"[next()];
    line_scan::EndingCounts expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++expected.cr_lf;
        ++i;
      } else if (text[i] == '\r') {
        ++expected.cr;
      } else if (text[i] == '\n') {
        ++expected.lf;
      }
    }
    std::string chunks = text;
    chunks.resize((text.size() + line_scan::chunk_size - 1) / line_scan::chunk_size * line_scan::chunk_size, '\0');
    line_scan::EndingCounts counted;
    std::uint64_t carry = 0;
    for (std::size_t at = 0; at < chunks.size(); at += line_scan::chunk_size)
      carry = line_scan::count_endings(chunks.data() + at, carry, counted);
    SCOPED_TRACE(text_number);
    EXPECT_EQ(counted.cr_lf, expected.cr_lf);
    EXPECT_EQ(counted.cr, expected.cr);
    EXPECT_EQ(counted.lf, expected.lf);
  }
}

// Every line as read, both ways (one at a time and for_each), with what the
// view says of itself.
struct ReadLines {
  std::vector<std::string> one_by_one;
  std::vector<std::string> each;
};
ReadLines read_both_ways(const std::string& dos_path) {
  ReadLines lines;
  LineReader reader(dos_path);
  LineView line;
  while (reader.read(line)) {
    lines.one_by_one.emplace_back(line.text());
    // Its first 16 bytes may be read, whatever its length (the address
    // sanitizer sees a read past the buffer).
    char head[line_scan::overrun];
    std::memcpy(head, line.data(), sizeof head);
    EXPECT_EQ(std::string_view(head, std::min(line.size(), sizeof head)), line.text().substr(0, sizeof head));
  }
  EXPECT_TRUE(line.text().empty());
  EXPECT_FALSE(reader.read(line)) << "a second read at the end";
  reader.close();
  LineReader each_reader(dos_path);
  each_reader.for_each([&](const LineView& each_line) { lines.each.emplace_back(each_line.text()); });
  EXPECT_FALSE(each_reader.read(line)) << "a read after for_each";
  each_reader.close();
  return lines;
}

TEST(LineReader, SplitsLinesAtCrLfAndLoneEndings) {
  for (const LineCase& c : line_cases()) {
    ScratchDir dir;
    write_file(dir / "LIST.TXT", c.content);
    EXPECT_EQ(read_all_lines(dir.path + "\\list.txt"), c.expected) << c.name;
    EXPECT_EQ(plain_lines(c.content), c.expected) << c.name << ": the plain search";
    const ReadLines both = read_both_ways(dir.path + "\\LIST.TXT");
    EXPECT_EQ(both.one_by_one, c.expected) << c.name << ": one by one";
    EXPECT_EQ(both.each, c.expected) << c.name << ": for_each";
  }
}

// The block walk against the plain search on random texts: lines of every
// length from 0 to a few chunks (and now and then past what is kept), of
// bytes that are mostly CR, LF and NUL, with every ending, as one file.
TEST(LineReader, BlockWalkAgreesWithThePlainSearchOnRandomTexts) {
  std::mt19937 random(2026);
  for (int round = 0; round < 40; ++round) {
    std::string content;
    const std::size_t size = random() % (3 * block);
    while (content.size() < size) {
      const unsigned choice = random() % 16;
      if (choice < 3) content += '\r';
      else if (choice < 6) content += '\n';
      else if (choice < 7) content += '\0';
      else if (choice < 8) content.append(random() % 300, 'w');
      else if (choice < 9 && random() % 20 == 0) content.append(LineView::kept_most + random() % 1000, ' ');
      else content += static_cast<char>('0' + random() % 10);
    }
    ScratchDir dir;
    write_file(dir / "LIST.TXT", content);
    const std::vector<std::string> expected = plain_lines(content);
    const ReadLines both = read_both_ways(dir.path + "\\LIST.TXT");
    ASSERT_EQ(both.one_by_one, expected) << "round " << round;
    ASSERT_EQ(both.each, expected) << "round " << round;
  }
}

TEST(LineReader, ManyLinesOfEveryEndingAcrossBlocks) {
  // Lines of every byte but CR and LF with every ending; an empty line after
  // a CR ending never ends with a lone LF, which would read as a CR LF.
  std::mt19937 random(1994);
  std::string content;
  std::vector<std::string> expected;
  bool after_cr = false;
  while (content.size() < 5 * block) {
    std::string line;
    const std::size_t length = random() % 300;
    while (line.size() < length) {
      const char byte = static_cast<char>(random() % 256);
      if (byte != '\r' && byte != '\n') line += byte;
    }
    int ending = static_cast<int>(random() % 3);  // 0 CR LF, 1 CR, 2 LF
    if (ending == 2 && after_cr && line.empty()) ending = 0;
    content += line;
    content += ending == 0 ? "\r\n" : ending == 1 ? "\r" : "\n";
    expected.push_back(line);
    after_cr = ending == 1;
  }
  ScratchDir dir;
  write_file(dir / "LIST.TXT", content);
  const ReadLines both = read_both_ways(dir.path + "\\LIST.TXT");
  EXPECT_TRUE(both.one_by_one == expected) << "one by one";
  EXPECT_TRUE(both.each == expected) << "for_each";
}

// A line longer than what is kept: its start kept, the rest skipped, and
// whether the rest was all blanks noted, wherever the line lies in the blocks.
TEST(LineReader, KeepsTheStartOfALongLineAndNotesWhetherTheRestIsBlank) {
  const std::string kept_blanks = "025551234" + std::string(LineView::kept_most - 9, ' ');
  struct Case {
    const char* name;
    std::string line;
    bool cut;
    bool rest_blank;
  };
  const Case cases[] = {
      {"short", "025551234", false, true},
      {"exactly kept", kept_blanks, false, true},
      {"one blank more", kept_blanks + " ", true, true},
      {"blanks over blocks", kept_blanks + std::string(3 * block, ' '), true, true},
      {"a digit one past", kept_blanks + "5", true, false},
      {"a digit after blocks of blanks", kept_blanks + std::string(3 * block, ' ') + "5", true, false},
      {"a NUL at the end", kept_blanks + std::string(block, ' ') + std::string(1, '\0'), true, false},
  };
  for (const Case& c : cases) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{block - 5}, std::size_t{block - LineView::kept_most / 2}}) {
      for (const char* ending : {"\r\nafter\r\n", ""}) {
        const std::string text = std::string(before, 'x') + (before > 0 ? "\n" : "") + c.line + ending;
        ScratchDir dir;
        write_file(dir / "LIST.TXT", text);
        LineReader reader(dir.path + "\\LIST.TXT");
        LineView line;
        if (before > 0) {
          ASSERT_TRUE(reader.read(line));
        }
        ASSERT_TRUE(reader.read(line)) << c.name;
        const std::string where = std::string(c.name) + ", after " + std::to_string(before) + (*ending ? "" : ", last");
        EXPECT_EQ(line.text(), std::string_view(c.line).substr(0, LineView::kept_most)) << where;
        EXPECT_EQ(line.cut(), c.cut) << where;
        EXPECT_EQ(line.rest_blank(), c.rest_blank) << where;
        if (*ending) {
          ASSERT_TRUE(reader.read(line)) << where;
          EXPECT_EQ(line.text(), "after") << where;
        }
        EXPECT_FALSE(reader.read(line)) << where;
        reader.close();
      }
    }
  }
}

TEST(LineReader, ReplacesTheLineAndLeavesItEmptyAtTheEnd) {
  ScratchDir dir;
  write_file(dir / "LIST.TXT", "short\r\n");
  LineReader reader(dir.path + "\\LIST.TXT");
  std::string line = "a much longer earlier text";
  ASSERT_TRUE(reader.read(line));
  EXPECT_EQ(line, "short");
  line = "junk";
  EXPECT_FALSE(reader.read(line));
  EXPECT_EQ(line, "");
  line = "junk";
  EXPECT_FALSE(reader.read(line)) << "a second read at the end";
  EXPECT_EQ(line, "");
  reader.close();
  reader.close();  // closing twice does nothing
}

TEST(LineReader, ReadingPastTheEndStops) {
  struct Case {
    const char* name;
    std::string content;
    int lines_before_end;
  };
  const Case cases[] = {
      {"empty file", "", 0},
      {"one line", "a\r\n", 1},
      {"last line without ending", "a\r\nb", 2},
      {"trailing CR", "a\r", 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "GTUSER.BBS", c.content);
    LineReader reader(dir.path + "\\GTUSER.BBS");
    std::string line;
    for (int i = 0; i < c.lines_before_end; ++i) {
      EXPECT_FALSE(capture_stop([&] { reader.read_or_stop(line); }).raised) << c.name;
    }
    const auto stop = capture_stop([&] { reader.read_or_stop(line); });
    EXPECT_EQ(stop.text, "Input past end of file") << c.name;
    EXPECT_EQ(stop.operation, Operation::read_text) << c.name;
  }
}

// ---- TextWriter -----------------------------------------------------------

TEST(TextWriter, AppendsAtTheEndOrAtAnEndOfFileMark) {
  const std::string filler(200, '.');
  const std::string window(127, '-');  // with the mark before it: the last 128 bytes
  struct Case {
    const char* name;
    bool exists;
    std::string initial;
    std::vector<std::string> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"missing file is created", false, "", {"a", "b"}, "a\r\nb\r\n"},
      {"empty file", true, "", {"a"}, "a\r\n"},
      {"plain end", true, "x\r\n", {"a"}, "x\r\na\r\n"},
      {"mark as the last byte", true, "x\r\n\x1A", {"a"}, "x\r\na\r\n"},
      {"file of one mark", true, "\x1A", {"a"}, "a\r\n"},
      {"mark followed by more bytes", true, "x\r\n\x1Ajunk\r\n", {"a"}, "x\r\na\r\n"},
      // A last line without its ending (the mark cut off, or none) is
      // ended before the first line appended, so that the two stay apart.
      {"first of two marks", true, "ab\x1A" "cd\x1A" "ef", {"L"}, "ab\r\nL\r\n"},
      {"mark at the 128th byte from the end", true, filler + "\x1A" + window, {"a"}, filler + "\r\na\r\n"},
      {"mark at the 129th byte from the end", true, filler + "\x1A-" + window, {"a"},
       filler + "\x1A-" + window + "\r\na\r\n"},
      {"early mark ignored, late mark used", true, "\x1A" + filler + "\x1A" "z", {"a"},
       "\x1A" + filler + "\r\na\r\n"},
      {"a cut last line", true, "x\r\ncut", {"a", "b"}, "x\r\ncut\r\na\r\nb\r\n"},
      {"a last line ended by a lone LF", true, "x\n", {"a"}, "x\na\r\n"},
      {"a last line ended by a lone CR", true, "x\r", {"a"}, "x\ra\r\n"},
      {"no line written keeps the end", true, "x\r\n", {}, "x\r\n"},
      {"bytes kept", true, "", {with_nuls("\x00\xE1\xFF"), ""}, with_nuls("\x00\xE1\xFF\r\n\r\n")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.exists) write_file(dir / "TELWARD.DUP", c.initial);
    TextWriter writer = TextWriter::open_append(dir.path + "\\TELWARD.DUP");
    for (const std::string& line : c.lines) writer.write_whole(line + "\r\n");
    writer.close();
    EXPECT_EQ(read_file(dir / "TELWARD.DUP"), c.expected) << c.name;
  }
}

TEST(TextWriter, SuccessiveAppendsAccumulate) {
  ScratchDir dir;
  for (const char* line : {"one", "two", "three"}) {
    TextWriter writer = TextWriter::open_append(dir.path + "\\TELWARD.LOG");
    writer.write_whole(std::string(line) + "\r\n");
    writer.close();
  }
  EXPECT_EQ(read_file(dir / "TELWARD.LOG"), "one\r\ntwo\r\nthree\r\n");
}

// Withdrawing: back to where the writer began (an end-of-file mark cut off
// at the open stays cut off), or back further, which moves that place.
TEST(TextWriter, CutBackWithdrawsWhatWasWritten) {
  const struct {
    const char* name;
    std::string initial;
    std::uint64_t cut_to;  // 0: cut back to the start only
    std::string after_cut;   // also after more is written and cut back again
  } cases[] = {
      {"to the start", "old\r\n", 0, "old\r\n"},
      {"to the start, mark cut off", "old\r\n\x1Ajunk", 0, "old\r\n"},
      {"further back: that becomes the start", "one\r\ntwo\r\n", 5, "one\r\n"},
      {"past the start: taken as the start", "old\r\n", 100, "old\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "00001.MES", c.initial);
    TextWriter writer = TextWriter::open_append(dir.path + "\\00001.MES");
    writer.write_whole("new\r\n");
    if (c.cut_to == 0) {
      writer.cut_back();
    } else {
      writer.cut_back(c.cut_to);
    }
    EXPECT_EQ(read_file(dir / "00001.MES"), c.after_cut);
    writer.write_whole("again\r\n");
    writer.cut_back();  // to the same place again
    writer.close();
    EXPECT_EQ(read_file(dir / "00001.MES"), c.after_cut);
  }
}

// The cut goes through the writer's own descriptor: a file put in its place
// meanwhile (renamed over it) keeps every byte, and the writer's file is cut
// all the same. A closed writer has nothing to cut.
TEST(TextWriter, CutBackCutsTheWritersFileNotTheOneAtItsPath) {
  ScratchDir dir;
  write_file(dir / "00001.MES", "old\r\n");
  TextWriter writer = TextWriter::open_append(dir.path + "\\00001.MES");
  writer.write_whole("new\r\n");
  ASSERT_EQ(::link((dir / "00001.MES").c_str(), (dir / "held.MES").c_str()), 0);  // the writer's file, by another name
  write_file(dir / "other.MES", "someone else's\r\n");
  ASSERT_EQ(::rename((dir / "other.MES").c_str(), (dir / "00001.MES").c_str()), 0);
  writer.cut_back();
  EXPECT_EQ(read_file(dir / "00001.MES"), "someone else's\r\n");
  EXPECT_EQ(read_file(dir / "held.MES"), "old\r\n");
  writer.close();
  const auto stop = capture_stop([&] { writer.cut_back(); });
  EXPECT_EQ(stop.operation, Operation::write_text);
  EXPECT_EQ(read_file(dir / "00001.MES"), "someone else's\r\n");
}

TEST(TextWriter, WritesOnlyWhatItIsGiven) {
  // No end-of-file byte on close, nothing for a file created and closed.
  ScratchDir dir;
  TextWriter writer = TextWriter::open_append(dir.path + "\\EMPTY.TXT");
  writer.close();
  writer.close();
  EXPECT_EQ(read_file(dir / "EMPTY.TXT"), "");
  EXPECT_TRUE(file_exists(dir.path + "\\EMPTY.TXT"));
}

// ---- Record files ---------------------------------------------------------

TEST(RecordFile, WritesAndReadsAtOffsets) {
  ScratchDir dir;
  RecordFile records = RecordFile::open_update(dir.path + "\\MESSAGE.CTL");
  EXPECT_EQ(records.size(), 0u);
  records.write_at(128, bytes_of("second"));
  records.write_at(0, bytes_of("first"));
  EXPECT_EQ(records.size(), 134u);

  std::array<std::uint8_t, 6> got{};
  EXPECT_EQ(records.read_at(128, got), 6u);
  EXPECT_EQ(std::string(got.begin(), got.end()), "second");
  std::array<std::uint8_t, 8> gap{};
  gap.fill(0xEE);
  EXPECT_EQ(records.read_at(5, gap), 8u);
  EXPECT_EQ(gap, (std::array<std::uint8_t, 8>{})) << "the gap reads as zero bytes";

  records.write_at(130, bytes_of("CO"));  // overwrites in place
  records.close();
  records.close();
  const std::string content = read_file(dir / "MESSAGE.CTL");
  ASSERT_EQ(content.size(), 134u);
  EXPECT_EQ(content.substr(0, 5), "first");
  EXPECT_EQ(content.substr(128), "seCOnd");
}

TEST(RecordFile, ReadsShortOnlyAtTheEnd) {
  ScratchDir dir;
  write_file(dir / "_USER.CTL", std::string(1000, 'u'));
  struct Case {
    std::uint64_t offset;
    std::size_t wanted;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 512, 512}, {512, 512, 488}, {999, 512, 1}, {1000, 512, 0}, {5000, 512, 0}, {100, 0, 0},
  };
  std::optional<RecordFile> opened = RecordFile::open_shared(dir.path + "\\_user.ctl");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 1000u);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(c.wanted, 0);
    EXPECT_EQ(opened->read_at(c.offset, buffer), c.expected) << "offset " << c.offset;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.expected),
                            [](std::uint8_t b) { return b == 'u'; }));
  }
  opened->close();
}

TEST(RecordFile, ReadsCountedBytesWholeOrStops) {
  // The file holds 1,000 bytes when its size is taken; then the board cuts
  // it to 700. Bytes the cut left are read whole; any the cut took, or a
  // read reaching past the end, is "Input past end of file", never fewer
  // bytes or zeros.
  ScratchDir dir;
  write_file(dir / "_USER.CTL", std::string(1000, 'u'));
  std::optional<RecordFile> opened = RecordFile::open_shared(dir.path + "\\_user.ctl");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->size(), 1000u);
  std::filesystem::resize_file(dir / "_USER.CTL", 700);
  struct Case {
    std::uint64_t offset;
    std::size_t wanted;
    bool stops;
  };
  const Case cases[] = {
      {0, 512, false}, {188, 512, false}, {699, 1, false}, {100, 0, false},
      {512, 512, true}, {699, 2, true}, {700, 1, true}, {5000, 512, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(c.wanted, 0);
    const auto stop = capture_stop([&] { opened->read_counted_at(c.offset, buffer); });
    EXPECT_EQ(stop.raised, c.stops) << "offset " << c.offset << ", " << c.wanted << " bytes";
    if (c.stops) {
      EXPECT_EQ(stop.text, "Input past end of file") << "offset " << c.offset;
      EXPECT_EQ(stop.operation, Operation::read_record) << "offset " << c.offset;
    } else {
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 'u'; }));
    }
  }
  opened->close();
}

TEST(RecordFile, SharedOpenOfAMissingFileCreatesNothing) {
  ScratchDir dir;
  EXPECT_FALSE(RecordFile::open_shared(dir.path + "\\_USER.CTL"));
  EXPECT_TRUE(listing(dir.path).empty());
}

TEST(RecordFile, SharedOpenIsReadOnly) {
  ScratchDir dir;
  write_file(dir / "_USER.CTL", "record");
  std::optional<RecordFile> opened = RecordFile::open_shared(dir.path + "\\_USER.CTL");
  ASSERT_TRUE(opened);
  const auto stop = capture_stop([&] { opened->write_at(0, bytes_of("X")); });
  EXPECT_TRUE(stop.raised);
  EXPECT_EQ(stop.operation, Operation::write_record);
  opened->close();
  EXPECT_EQ(read_file(dir / "_USER.CTL"), "record");
}

TEST(RecordFile, SharedOpenWhileAnotherHandleWrites) {
  ScratchDir dir;
  RecordFile writer = RecordFile::open_update(dir.path + "\\_USER.CTL");
  writer.write_at(0, bytes_of("abc"));
  std::optional<RecordFile> reader = RecordFile::open_shared(dir.path + "\\_user.ctl");
  ASSERT_TRUE(reader);
  writer.write_at(3, bytes_of("def"));
  std::array<std::uint8_t, 6> got{};
  EXPECT_EQ(reader->read_at(0, got), 6u);
  EXPECT_EQ(std::string(got.begin(), got.end()), "abcdef");
  reader->close();
  writer.close();
}

TEST(RecordFile, UpdateOpenKeepsExistingContent) {
  ScratchDir dir;
  write_file(dir / "MESSAGE.CTL", "0123456789");
  RecordFile records = RecordFile::open_update(dir.path + "\\message.ctl");
  EXPECT_EQ(records.size(), 10u);
  records.write_at(10, bytes_of("AB"));
  records.close();
  EXPECT_EQ(read_file(dir / "MESSAGE.CTL"), "0123456789AB");
}

// Whether /proc/locks shows someone waiting for a lock on the file at the
// host path (by its inode: an open file description's lock has no process
// to name it by).
bool waiting_for_lock(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  const std::string file = ":" + std::to_string(info.st_ino) + " ";
  for (const std::string& line : lines_of(read_file("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
  return false;
}

// Closes this process's descriptors of the file at the host path.
void close_descriptors_of(const std::string& path) {
  std::vector<int> found;
  for (const std::string& name : listing("/proc/self/fd")) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == path) found.push_back(std::stoi(name));
  }
  for (const int fd : found) ::close(fd);
}

TEST(RecordFile, ExclusiveLockHoldsOffASecondProcessUntilClosed) {
  ScratchDir dir;
  const std::string dos_path = dir.path + "\\MESSAGE.CTL";
  RecordFile held = RecordFile::open_update(dos_path);
  held.lock_last_record(8);
  held.write_at(0, bytes_of("held...."));

  const std::string host = dir / "MESSAGE.CTL";
  Child child = start_child([&](int report) {
    // The parent's descriptor came along with the fork, and with it the
    // open file description that holds the lock: a node of its own has none.
    close_descriptors_of(host);
    // The lock is visible to another process, as an open file
    // description's (no process owns it: l_pid -1), and to a classic probe.
    const int fd = ::open(host.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held_as_ofd = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK && probe.l_pid == -1;
    struct flock classic {};
    classic.l_type = F_WRLCK;
    classic.l_whence = SEEK_SET;
    const bool seen_classically = ::fcntl(fd, F_GETLK, &classic) == 0 && classic.l_type == F_WRLCK;
    ::close(fd);
    report_line(report, held_as_ofd && seen_classically ? "held by parent" : "not held");

    // Reading in the shared way does not wait for it.
    std::optional<RecordFile> shared = RecordFile::open_shared(dos_path);
    std::array<std::uint8_t, 8> seen{};
    if (shared) {
      shared->read_at(0, seen);
      shared->close();
    }
    report_line(report, "shared read " + std::string(seen.begin(), seen.end()));

    // Taking it waits for the parent's close.
    RecordFile mine = RecordFile::open_update(dos_path);
    mine.lock_last_record(8);
    mine.read_at(0, seen);
    report_line(report, "locked and read " + std::string(seen.begin(), seen.end()));
    mine.close();
    return 0;
  });

  EXPECT_EQ(next_report(child), "held by parent");
  EXPECT_EQ(next_report(child), "shared read held....");
  bool waiting = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(waiting = waiting_for_lock(host)) && !child_ended(child) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(waiting) << "the child never waited for the lock";
  // Written while the child waits: it can only see this once it has the lock.
  held.write_at(0, bytes_of("released"));
  held.close();
  EXPECT_EQ(next_report(child), "locked and read released");
  EXPECT_EQ(finish_child(child), 0);
}

// ---- Stop texts from the real operations ----------------------------------

// ---- Locks shared by the runs of several nodes ------------------------------

// An OFD lock conflicts with any other open file description, in this
// process too, so two lock objects here stand for two nodes' runs.
TEST(FileLock, HeldUntilReleasedWhateverElseIsClosed) {
  ScratchDir dir;
  const std::string path = dir.path + "\\TELWARD.DUP";
  FileLock first;
  first.wait_for(path);
  ASSERT_TRUE(first.held());
  EXPECT_TRUE(support::path_exists(dir / "TELWARD.DUP")) << "created when missing";
  // A reader of the same file opened and closed: a classic record lock
  // would be gone now.
  LineReader reader(path);
  reader.close();
  FileLock second;
  EXPECT_EQ(second.take_if_free(path), LockAttempt::refused);
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_EQ(second.take_if_free(path), LockAttempt::granted);
  EXPECT_TRUE(second.held());
}

TEST(FileLock, NoFileNoLockAndNothingCreated) {
  ScratchDir dir;
  FileLock lock;
  EXPECT_EQ(lock.take_if_free(dir.path + "\\TELWARD.DUP"), LockAttempt::absent);
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(listing(dir.path).empty());
}

// Whether /proc/locks shows a granted lock on an open file description
// (OFDLCK, not waiting) for the file with that inode ("MAJ:MIN:INODE").
bool ofd_lock_granted_on(ino_t inode) {
  const std::string file = ":" + std::to_string(inode) + " ";
  for (const std::string& line : lines_of(read_file("/proc/locks")))
    if (line.find("OFDLCK") != std::string::npos && line.find("->") == std::string::npos &&
        line.find(file) != std::string::npos)
      return true;
  return false;
}

// A run waiting for the lock while its holder deletes the file must not end
// up holding the deleted file: it locks the file now at the path.
TEST(FileLock, AWaiterWhoseFileWasDeletedLocksTheNewOne) {
  ScratchDir dir;
  const std::string path = dir.path + "\\TELWARD.DUP";
  FileLock holder;
  holder.wait_for(path);
  FileLock waiter;
  std::thread waiting([&] { waiter.wait_for(path); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  holder.delete_file();
  waiting.join();
  ASSERT_TRUE(waiter.held());
  struct stat named;
  ASSERT_EQ(::stat((dir / "TELWARD.DUP").c_str(), &named), 0);
  EXPECT_TRUE(ofd_lock_granted_on(named.st_ino)) << "the file at the path is the one locked";
  FileLock third;
  EXPECT_EQ(third.take_if_free(path), LockAttempt::refused);
  waiter.release();
  EXPECT_FALSE(ofd_lock_granted_on(named.st_ino)) << "and the waiter held it";
}

TEST(FileLock, AppendUnderTheLockGivesAnEmptyFileItsHeader) {
  const std::string header = "HEADER\r\n";
  const struct {
    const char* name;
    std::string before;
    std::string bytes;
    std::string after;
  } cases[] = {
      {"new file, header only", "", "", header},
      {"new file, header and entry", "", "entry\r\n", header + "entry\r\n"},
      {"a file with text keeps it", "old\r\n", "", "old\r\n"},
      {"entry appended", "old\r\n", "entry\r\n", "old\r\nentry\r\n"},
      {"entry in place of the end-of-file mark", "old\r\n\x1A junk", "entry\r\n", "old\r\nentry\r\n"},
      {"a mark alone is no header", "\x1A", "entry\r\n", header + "entry\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.before.empty()) write_file(dir / "TELWARD.LOG", c.before);
    TextWriter log = TextWriter::open_shared_append(dir.path + "\\TELWARD.LOG");
    log.append_locked(header, c.bytes);
    log.close();
    EXPECT_EQ(read_file(dir / "TELWARD.LOG"), c.after);
  }
}

TEST(FileFailures, RaiseTheTextForWhatWentWrong) {
  const std::string too_long(NAME_MAX + 1, 'N');
  using Action = std::function<void(const std::string& dir)>;
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    Action action;  // given the scratch directory in DOS form
    const char* expected;
    Operation operation;
  };
  const Case cases[] = {
      {"read a missing file", {}, [](const std::string& d) { LineReader(d + "\\GT.CNF"); },
       "File not found", Operation::open_read},
      {"read in a missing directory", {}, [](const std::string& d) { LineReader(d + "\\BOARD\\GT.CNF"); },
       "Path not found", Operation::open_read},
      {"read below a file", {"GT.CNF"}, [](const std::string& d) { LineReader(d + "\\GT.CNF\\X"); },
       "Path not found", Operation::open_read},
      {"read a directory", {"BOARD/"}, [](const std::string& d) { LineReader(d + "\\board"); },
       "Path/File access error", Operation::open_read},
      {"read a name that is too long", {}, [&](const std::string& d) { LineReader(d + "\\" + too_long); },
       "Bad file name", Operation::open_read},
      {"append in a missing directory", {}, [](const std::string& d) { TextWriter::open_append(d + "\\LOGS\\TELWARD.LOG"); },
       "Path not found", Operation::open_append},
      {"append to a directory", {"LOGS/"}, [](const std::string& d) { TextWriter::open_append(d + "\\logs"); },
       "Path/File access error", Operation::open_append},
      {"append a name that is too long", {}, [&](const std::string& d) { TextWriter::open_append(d + "\\" + too_long); },
       "Bad file name", Operation::open_append},
      {"shared append in a missing directory", {},
       [](const std::string& d) { TextWriter::open_shared_append(d + "\\LOGS\\TELWARD.LOG"); }, "Path not found",
       Operation::open_append},
      {"lock in a missing directory", {}, [](const std::string& d) {
         FileLock lock;
         lock.wait_for(d + "\\QWX\\TELWARD.DUP");
       }, "Path not found", Operation::open_append},
      {"update in a missing directory", {}, [](const std::string& d) { RecordFile::open_update(d + "\\MSG\\MESSAGE.CTL"); },
       "Path not found", Operation::open_records},
      {"update a directory", {"MSG/"}, [](const std::string& d) { RecordFile::open_update(d + "\\msg"); },
       "Path/File access error", Operation::open_records},
      {"shared open in a missing directory", {}, [](const std::string& d) { RecordFile::open_shared(d + "\\BBS\\_USER.CTL"); },
       "Path not found", Operation::open_records},
      {"shared open of a directory", {"BBS/"}, [](const std::string& d) { RecordFile::open_shared(d + "\\bbs"); },
       "Path/File access error", Operation::open_records},
      {"delete a missing file", {}, [](const std::string& d) { delete_file(d + "\\TELWARD.DUP"); },
       "File not found", Operation::delete_file},
      {"delete in a missing directory", {}, [](const std::string& d) { delete_file(d + "\\QWX\\TELWARD.DUP"); },
       "Path not found", Operation::delete_file},
      {"delete a directory", {"QWX/"}, [](const std::string& d) { delete_file(d + "\\qwx"); },
       "Path/File access error", Operation::delete_file},
      // A device is no board file, however it would take the bytes.
      {"append to a device", {}, [](const std::string&) { TextWriter::open_append("\\dev\\full"); },
       "Path/File access error", Operation::open_append},
      {"shared append to a device", {}, [](const std::string&) { TextWriter::open_shared_append("\\dev\\full"); },
       "Path/File access error", Operation::open_append},
      {"update a device", {}, [](const std::string&) { RecordFile::open_update("\\dev\\full"); },
       "Path/File access error", Operation::open_records},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    make_entries(dir, c.entries);
    const auto stop = capture_stop([&] { c.action(dir.path); });
    EXPECT_EQ(stop.text, c.expected) << c.name;
    EXPECT_EQ(stop.operation, c.operation) << c.name;
  }
}

TEST(FileFailures, DeletingRemovesTheFileFoundWhateverItsCase) {
  ScratchDir dir;
  write_file(dir / "TELWARD.DUP", "report\r\n");
  delete_file(dir.path + "\\telward.dup");
  EXPECT_TRUE(listing(dir.path).empty());
}

// A write the disk cannot take: a process whose files may not grow (its
// file size limit at 0, the signal for it ignored) gets EFBIG, as a full
// disk gives ENOSPC; both are "Disk full" at the write.
TEST(FileFailures, AWriteThatDoesNotFitIsDiskFull) {
  ScratchDir dir;
  const std::string dos_dir = dir.path;
  Child child = start_child([&](int report) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{0, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
    TextWriter log = TextWriter::open_append(dos_dir + "\\TELWARD.LOG");
    TextWriter shared = TextWriter::open_shared_append(dos_dir + "\\TELWARD.DUP");
    RecordFile control = RecordFile::open_update(dos_dir + "\\MESSAGE.CTL");
    const auto stop_of = [&](auto action) {
      const auto stop = capture_stop(action);
      return stop.text + " " + std::to_string(static_cast<int>(stop.operation));
    };
    report_line(report, stop_of([&] { log.write_whole("line\r\n"); }));
    report_line(report, stop_of([&] { shared.append_locked("header\r\n", ""); }));
    report_line(report, stop_of([&] { control.write_at(0, bytes_of("record")); }));
    return 0;
  });
  const auto expected = [](Operation operation) { return "Disk full " + std::to_string(static_cast<int>(operation)); };
  EXPECT_EQ(next_report(child), expected(Operation::write_text)) << "a line";
  EXPECT_EQ(next_report(child), expected(Operation::write_text)) << "under the lock";
  EXPECT_EQ(next_report(child), expected(Operation::write_record)) << "a record";
  EXPECT_EQ(finish_child(child), 0);
}

TEST(FileFailures, NoFreeHandleIsTooManyFiles) {
  ScratchDir dir;
  write_file(dir / "TELWARD.FON", "025551234\r\n");
  const std::string dos_dir = dir.path;
  Child child = start_child([&](int report) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 0;  // no new descriptor at all; the pipe stays usable
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 98;
    report_line(report, support::stop_text_of([&] { LineReader(dos_dir + "\\TELWARD.FON"); }));
    report_line(report, support::stop_text_of([&] { TextWriter::open_append(dos_dir + "\\TELWARD.DUP"); }));
    report_line(report, support::stop_text_of([&] { RecordFile::open_update(dos_dir + "\\MESSAGE.CTL"); }));
    report_line(report, support::stop_text_of([&] { file_exists(dos_dir + "\\TELWARD.FON"); }));
    return 0;
  });
  EXPECT_EQ(next_report(child), "Too many files") << "reading";
  EXPECT_EQ(next_report(child), "Too many files") << "appending";
  EXPECT_EQ(next_report(child), "Too many files") << "records";
  EXPECT_EQ(next_report(child), "Too many files") << "the existence test";
  EXPECT_EQ(finish_child(child), 0);
}

}  // namespace
}  // namespace telward
