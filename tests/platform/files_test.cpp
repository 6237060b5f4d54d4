// The host file layer: path resolution, the existence test, text lines in
// and out, record files and their lock, and the stop texts that failing
// operations raise.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/line_scan.h"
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
    EXPECT_EQ(host_path(dir.path + c.tail), dir.path + c.expected) << c.name;
  }
}

TEST(HostPath, EmptyDirectoryTextMeansTheRoot) {
  // As it is at the end of a run without QWXPATH.
  EXPECT_EQ(host_path("\\TELWARD.DUP"), "/TELWARD.DUP");
  EXPECT_EQ(host_path(""), "");
}

TEST(HostPath, CreatedFilesTakeTheirNameAsWritten) {
  ScratchDir dir;
  make_entries(dir, {"BOARD/"});
  TextWriter shared = open_shared_append(dir.path + "\\board\\New.Txt");
  close_writer(shared);
  TextWriter appended = open_append(dir.path + "\\board\\Telward.Log");
  close_writer(appended);
  RecordFile records = open_records_update(dir.path + "\\board\\Message.Ctl");
  close_records(records);
  FileLock lock;
  wait_for_lock(lock, dir.path + "\\board\\Telward.Dup");
  release_lock(lock);
  EXPECT_EQ(listing(dir / "BOARD"),
            (std::vector<std::string>{"Message.Ctl", "New.Txt", "Telward.Dup", "Telward.Log"}));
}

TEST(HostPath, ExistingFilesAreReusedWhateverTheCaseWritten) {
  ScratchDir dir;
  write_file(dir / "TELWARD.LOG", "old\r\n");
  write_file(dir / "TELWARD.DUP", "report\r\n");
  TextWriter appended = open_append(dir.path + "\\telward.log");
  write_whole(appended, "new\r\n");
  close_writer(appended);
  TextWriter shared = open_shared_append(dir.path + "\\telward.dup");
  append_locked(shared, "header\r\n", "more\r\n");
  close_writer(shared);
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"TELWARD.DUP", "TELWARD.LOG"}));
  EXPECT_EQ(read_file(dir / "TELWARD.LOG"), "old\r\nnew\r\n");
  EXPECT_EQ(read_file(dir / "TELWARD.DUP"), "report\r\nmore\r\n");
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

// The lines of `text` as the plain search splits them, each cut to what
// the reader keeps: the measure the reader's block walk is held to.
std::vector<std::string> plain_lines(std::string_view text) {
  std::vector<std::string> lines;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at != end) {
    const char* const stop = line_scan::find_line_end_plainly(at, end);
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
      {"first of two marks", true, "ab\x1A" "cd\x1A" "ef", {"L"}, "abL\r\n"},
      {"mark at the 128th byte from the end", true, filler + "\x1A" + window, {"a"}, filler + "a\r\n"},
      {"mark at the 129th byte from the end", true, filler + "\x1A-" + window, {"a"},
       filler + "\x1A-" + window + "a\r\n"},
      {"early mark ignored, late mark used", true, "\x1A" + filler + "\x1A" "z", {"a"},
       "\x1A" + filler + "a\r\n"},
      {"no line written keeps the end", true, "x\r\n", {}, "x\r\n"},
      {"bytes kept", true, "", {with_nuls("\x00\xE1\xFF"), ""}, with_nuls("\x00\xE1\xFF\r\n\r\n")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.exists) write_file(dir / "TELWARD.DUP", c.initial);
    TextWriter writer = open_append(dir.path + "\\TELWARD.DUP");
    for (const std::string& line : c.lines) write_whole(writer, line + "\r\n");
    close_writer(writer);
    EXPECT_EQ(read_file(dir / "TELWARD.DUP"), c.expected) << c.name;
  }
}

TEST(TextWriter, SuccessiveAppendsAccumulate) {
  ScratchDir dir;
  for (const char* line : {"one", "two", "three"}) {
    TextWriter writer = open_append(dir.path + "\\TELWARD.LOG");
    write_whole(writer, std::string(line) + "\r\n");
    close_writer(writer);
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
    TextWriter writer = open_append(dir.path + "\\00001.MES");
    write_whole(writer, "new\r\n");
    if (c.cut_to == 0) {
      cut_back(writer);
    } else {
      cut_back(writer, c.cut_to);
    }
    EXPECT_EQ(read_file(dir / "00001.MES"), c.after_cut);
    write_whole(writer, "again\r\n");
    close_writer(writer);
    cut_back(writer);  // by its path: after the close too
    EXPECT_EQ(read_file(dir / "00001.MES"), c.after_cut);
  }
}

TEST(TextWriter, WritesOnlyWhatItIsGiven) {
  // No end-of-file byte on close, nothing for a file created and closed.
  ScratchDir dir;
  TextWriter writer = open_append(dir.path + "\\EMPTY.TXT");
  close_writer(writer);
  close_writer(writer);
  EXPECT_EQ(read_file(dir / "EMPTY.TXT"), "");
  EXPECT_TRUE(file_exists(dir.path + "\\EMPTY.TXT"));
}

// ---- Record files ---------------------------------------------------------

TEST(RecordFile, WritesAndReadsAtOffsets) {
  ScratchDir dir;
  RecordFile records = open_records_update(dir.path + "\\MESSAGE.CTL");
  EXPECT_EQ(record_file_size(records), 0u);
  write_at(records, 128, bytes_of("second"));
  write_at(records, 0, bytes_of("first"));
  EXPECT_EQ(record_file_size(records), 134u);

  std::array<std::uint8_t, 6> got{};
  EXPECT_EQ(read_at(records, 128, got), 6u);
  EXPECT_EQ(std::string(got.begin(), got.end()), "second");
  std::array<std::uint8_t, 8> gap{};
  gap.fill(0xEE);
  EXPECT_EQ(read_at(records, 5, gap), 8u);
  EXPECT_EQ(gap, (std::array<std::uint8_t, 8>{})) << "the gap reads as zero bytes";

  write_at(records, 130, bytes_of("CO"));  // overwrites in place
  close_records(records);
  close_records(records);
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
  std::optional<RecordFile> opened = open_records_shared(dir.path + "\\_user.ctl");
  ASSERT_TRUE(opened);
  EXPECT_EQ(record_file_size(*opened), 1000u);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(c.wanted, 0);
    EXPECT_EQ(read_at(*opened, c.offset, buffer), c.expected) << "offset " << c.offset;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.expected),
                            [](std::uint8_t b) { return b == 'u'; }));
  }
  close_records(*opened);
}

TEST(RecordFile, SharedOpenOfAMissingFileCreatesNothing) {
  ScratchDir dir;
  EXPECT_FALSE(open_records_shared(dir.path + "\\_USER.CTL"));
  EXPECT_TRUE(listing(dir.path).empty());
}

TEST(RecordFile, SharedOpenIsReadOnly) {
  ScratchDir dir;
  write_file(dir / "_USER.CTL", "record");
  std::optional<RecordFile> opened = open_records_shared(dir.path + "\\_USER.CTL");
  ASSERT_TRUE(opened);
  const auto stop = capture_stop([&] { write_at(*opened, 0, bytes_of("X")); });
  EXPECT_TRUE(stop.raised);
  EXPECT_EQ(stop.operation, Operation::write_record);
  close_records(*opened);
  EXPECT_EQ(read_file(dir / "_USER.CTL"), "record");
}

TEST(RecordFile, SharedOpenWhileAnotherHandleWrites) {
  ScratchDir dir;
  RecordFile writer = open_records_update(dir.path + "\\_USER.CTL");
  write_at(writer, 0, bytes_of("abc"));
  std::optional<RecordFile> reader = open_records_shared(dir.path + "\\_user.ctl");
  ASSERT_TRUE(reader);
  write_at(writer, 3, bytes_of("def"));
  std::array<std::uint8_t, 6> got{};
  EXPECT_EQ(read_at(*reader, 0, got), 6u);
  EXPECT_EQ(std::string(got.begin(), got.end()), "abcdef");
  close_records(*reader);
  close_records(writer);
}

TEST(RecordFile, UpdateOpenKeepsExistingContent) {
  ScratchDir dir;
  write_file(dir / "MESSAGE.CTL", "0123456789");
  RecordFile records = open_records_update(dir.path + "\\message.ctl");
  EXPECT_EQ(record_file_size(records), 10u);
  write_at(records, 10, bytes_of("AB"));
  close_records(records);
  EXPECT_EQ(read_file(dir / "MESSAGE.CTL"), "0123456789AB");
}

// Whether /proc/locks shows `pid` waiting for a lock.
bool waiting_for_lock(pid_t pid) {
  const std::string owner = " " + std::to_string(pid) + " ";
  for (const std::string& line : lines_of(read_file("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) return true;
  return false;
}

TEST(RecordFile, ExclusiveLockHoldsOffASecondProcessUntilClosed) {
  ScratchDir dir;
  const std::string dos_path = dir.path + "\\MESSAGE.CTL";
  RecordFile held = open_records_update(dos_path);
  lock_exclusive(held);
  write_at(held, 0, bytes_of("held...."));

  const pid_t parent = ::getpid();
  const std::string host = dir / "MESSAGE.CTL";
  Child child = start_child([&](int report) {
    // The lock is visible to another process.
    const int fd = ::open(host.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held_by_parent = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK &&
                                probe.l_pid == parent;
    ::close(fd);
    report_line(report, held_by_parent ? "held by parent" : "not held");

    // Reading in the shared way does not wait for it.
    std::optional<RecordFile> shared = open_records_shared(dos_path);
    std::array<std::uint8_t, 8> seen{};
    if (shared) {
      read_at(*shared, 0, seen);
      close_records(*shared);
    }
    report_line(report, "shared read " + std::string(seen.begin(), seen.end()));

    // Taking it waits for the parent's close.
    RecordFile mine = open_records_update(dos_path);
    lock_exclusive(mine);
    read_at(mine, 0, seen);
    report_line(report, "locked and read " + std::string(seen.begin(), seen.end()));
    close_records(mine);
    return 0;
  });

  EXPECT_EQ(next_report(child), "held by parent");
  EXPECT_EQ(next_report(child), "shared read held....");
  bool waiting = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(waiting = waiting_for_lock(child.pid)) && !child_ended(child) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(waiting) << "the child never waited for the lock";
  // Written while the child waits: it can only see this once it has the lock.
  write_at(held, 0, bytes_of("released"));
  close_records(held);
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
  wait_for_lock(first, path);
  ASSERT_TRUE(lock_held(first));
  EXPECT_TRUE(support::path_exists(dir / "TELWARD.DUP")) << "created when missing";
  // A reader of the same file opened and closed: a classic record lock
  // would be gone now.
  LineReader reader(path);
  reader.close();
  FileLock second;
  EXPECT_EQ(take_lock_if_free(second, path), LockAttempt::refused);
  EXPECT_FALSE(lock_held(second));
  release_lock(first);
  EXPECT_EQ(take_lock_if_free(second, path), LockAttempt::granted);
  EXPECT_TRUE(lock_held(second));
}

TEST(FileLock, NoFileNoLockAndNothingCreated) {
  ScratchDir dir;
  FileLock lock;
  EXPECT_EQ(take_lock_if_free(lock, dir.path + "\\TELWARD.DUP"), LockAttempt::absent);
  EXPECT_FALSE(lock_held(lock));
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
  wait_for_lock(holder, path);
  FileLock waiter;
  std::thread waiting([&] { wait_for_lock(waiter, path); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  delete_locked_file(holder);
  waiting.join();
  ASSERT_TRUE(lock_held(waiter));
  struct stat named;
  ASSERT_EQ(::stat((dir / "TELWARD.DUP").c_str(), &named), 0);
  EXPECT_TRUE(ofd_lock_granted_on(named.st_ino)) << "the file at the path is the one locked";
  FileLock third;
  EXPECT_EQ(take_lock_if_free(third, path), LockAttempt::refused);
  release_lock(waiter);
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
    TextWriter log = open_shared_append(dir.path + "\\TELWARD.LOG");
    append_locked(log, header, c.bytes);
    close_writer(log);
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
      {"append in a missing directory", {}, [](const std::string& d) { open_append(d + "\\LOGS\\TELWARD.LOG"); },
       "Path not found", Operation::open_append},
      {"append to a directory", {"LOGS/"}, [](const std::string& d) { open_append(d + "\\logs"); },
       "Path/File access error", Operation::open_append},
      {"append a name that is too long", {}, [&](const std::string& d) { open_append(d + "\\" + too_long); },
       "Bad file name", Operation::open_append},
      {"shared append in a missing directory", {},
       [](const std::string& d) { open_shared_append(d + "\\LOGS\\TELWARD.LOG"); }, "Path not found",
       Operation::open_append},
      {"lock in a missing directory", {}, [](const std::string& d) {
         FileLock lock;
         wait_for_lock(lock, d + "\\QWX\\TELWARD.DUP");
       }, "Path not found", Operation::open_append},
      {"update in a missing directory", {}, [](const std::string& d) { open_records_update(d + "\\MSG\\MESSAGE.CTL"); },
       "Path not found", Operation::open_records},
      {"update a directory", {"MSG/"}, [](const std::string& d) { open_records_update(d + "\\msg"); },
       "Path/File access error", Operation::open_records},
      {"shared open in a missing directory", {}, [](const std::string& d) { open_records_shared(d + "\\BBS\\_USER.CTL"); },
       "Path not found", Operation::open_records},
      {"shared open of a directory", {"BBS/"}, [](const std::string& d) { open_records_shared(d + "\\bbs"); },
       "Path/File access error", Operation::open_records},
      {"delete a missing file", {}, [](const std::string& d) { delete_file(d + "\\TELWARD.DUP"); },
       "File not found", Operation::delete_file},
      {"delete in a missing directory", {}, [](const std::string& d) { delete_file(d + "\\QWX\\TELWARD.DUP"); },
       "Path not found", Operation::delete_file},
      {"delete a directory", {"QWX/"}, [](const std::string& d) { delete_file(d + "\\qwx"); },
       "Path/File access error", Operation::delete_file},
      {"write a line to a full disk", {}, [](const std::string&) {
         TextWriter full = open_append("\\dev\\full");
         write_whole(full, "line\r\n");
       }, "Disk full", Operation::write_text},
      {"append under the lock to a full disk", {}, [](const std::string&) {
         TextWriter full = open_shared_append("\\dev\\full");
         append_locked(full, "header\r\n", "");
       }, "Disk full", Operation::write_text},
      {"write a record to a full disk", {}, [](const std::string&) {
         RecordFile full = open_records_update("\\dev\\full");
         write_at(full, 0, bytes_of("record"));
       }, "Disk full", Operation::write_record},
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
    report_line(report, support::stop_text_of([&] { open_append(dos_dir + "\\TELWARD.DUP"); }));
    report_line(report, support::stop_text_of([&] { open_records_update(dos_dir + "\\MESSAGE.CTL"); }));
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
