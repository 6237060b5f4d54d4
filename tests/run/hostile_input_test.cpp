// Hostile and broken input run through the built program, drawing its ANSI
// stream into a pipe: callers' names full of control codes and high bytes
// or far too long, board files of junk, lists with odd line ends and huge
// lines, a configuration naming files where directories belong. Each run
// completes or stops with a listed failure text; none crashes or hangs,
// writes anything but the run's own files, or lets a byte of a cell reach
// the terminal as a control code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/user_records.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr int any_status = -1;
const char* const any_stop = nullptr;  // a listed failure text, or none
const char* const no_stop = "";

struct Case {
  const char* name;
  std::function<void(const BoardFixture&)> setup;
  int status = any_status;
  const char* stop = any_stop;
  std::string drawn = {};     // cell bytes whose pictures the terminal must have been sent
  bool checks_base = true;    // the message base is built consistent
  const char* delay_scale = "0";
};

struct Finding {
  std::vector<std::string> problems;
  std::string summary;  // status and stop text, for the log
};

std::string random_bytes(std::mt19937& random, std::size_t count) {
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

int count_alarm_frames(const std::string& screen_log) {
  int alarms = 0;
  for (const std::string& line : lines_of(screen_log))
    if (line.starts_with("@frame ") && line.ends_with(" alarm")) ++alarms;
  return alarms;
}

// The banned caller under another name: the user record carries the name,
// so the run finds him and matches his number.
void caller_named(const BoardFixture& board, const std::string& first, const std::string& last) {
  board.write_caller_line("1 " + first + " " + last + " 2400 ANSI Y 1 60 NSW SYDNEY");
  UserRecordFields user = john_smith();
  user.name = first + " " + last;
  board.write_users({user});
}

Finding run_case(const Case& c) {
  Finding finding;
  const auto problem = [&](const std::string& text) { finding.problems.push_back(text); };
  BoardFixture board;
  // A caller whose record is not found has no number: the blank list line
  // matches him, so that his reports are written and posted too.
  board.write_list({"025551234", ""});
  c.setup(board);
  const std::string root = board.root.path;
  const std::string screen_log = board.root / "screen.log";
  const std::string control_before = read_file(board.control_path());
  const std::string log_before = read_file(board.log_path());
  const auto tree_before = snapshot_tree(root);

  auto env = board.environment();
  env["TELWARD_CONSOLE"] = "ansi";
  env["TELWARD_DELAY_SCALE"] = c.delay_scale;
  env["TELWARD_SCREEN_LOG"] = screen_log;
  const ProcessResult run = run_process(telward_binary(), env, 60);

  const StopLine stop = parse_stop_line(run.err);
  finding.summary = "status " + std::to_string(run.status) + (stop.found ? ", " + stop.text + " at " + stop.location : "");
  if (run.status < 0 || run.status > 2) problem("ended with status " + std::to_string(run.status) + run.err);
  if (!run.err.empty()) {
    if (!stop.found) {
      problem("standard error is not a stop line: " + run.err.substr(0, 200));
    } else if (std::find(listed_failure_texts.begin(), listed_failure_texts.end(), stop.text) ==
               listed_failure_texts.end()) {
      problem("stopped with an unlisted text: " + stop.text);
    }
  }
  if (c.status != any_status && run.status != c.status) problem(finding.summary);

  if (c.stop != any_stop && stop.text != c.stop) problem(finding.summary);

  // Only the run's own files change.
  for (const std::string& path : changed_paths(tree_before, snapshot_tree(root))) {
    const bool allowed = path == "screen.log" || path == "logs/TELWARD.LOG" || path == "program/TELWARD.DUP" ||
                         path == "msgs/MESSAGE.CTL" || path.starts_with("msgs/GTMSGS/");
    if (!allowed) problem("changed " + path);
  }
  const Appended log = appended_lines(log_before, read_file(board.log_path()));
  if (!log.problem.empty()) problem("incident log: " + log.problem);
  const std::string control_after = read_file(board.control_path());
  if (control_after.size() % message_header_size != 0) problem("MESSAGE.CTL holds a cut record");
  if (c.checks_base) {
    const MessageBase base = read_message_base(board.message_dir);
    if (!base.problem.empty()) problem("message base: " + base.problem);
  } else if (control_before.size() % message_header_size == 0 &&
             control_after.compare(0, control_before.size(), control_before) != 0) {
    problem("the message headers that were there were changed");
  }

  // The terminal saw the renderer's sequences and characters only, one bell
  // per sweep of each alarm, and was given back at the end.
  const AnsiStream stream = read_ansi_stream(run.out);
  for (std::size_t i = 0; i < stream.problems.size() && i < 5; ++i) problem("terminal: " + stream.problems[i]);
  if (!stream.entered) problem("terminal: the stream does not begin with the alternate screen");
  if (!stream.ends_with_leave) problem("terminal: the stream does not end with the leave sequence");
  const int alarms = count_alarm_frames(read_file(screen_log));
  if (stream.bells != 5 * alarms)
    problem("terminal: " + std::to_string(stream.bells) + " bells for " + std::to_string(alarms) + " alarms");
  for (const char byte : c.drawn) {
    const char32_t picture = cp437_code_point(static_cast<std::uint8_t>(byte));
    if (stream.text.find(picture) == std::u32string::npos)
      problem("terminal: the picture of byte " + std::to_string(static_cast<unsigned char>(byte)) + " never drawn");
  }
  return finding;
}

void run_table(const std::vector<Case>& cases) {
  std::vector<Finding> findings(cases.size());
  parallel_for(cases.size(), [&](std::size_t i) { findings[i] = run_case(cases[i]); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(findings[i].problems.empty())
        << cases[i].name << " (" << findings[i].summary << "): " << ::testing::PrintToString(findings[i].problems);
    std::printf("%-58s %s\n", cases[i].name, findings[i].summary.c_str());
  }
}

std::string byte_range(int from, int to) {
  std::string bytes;
  for (int b = from; b <= to; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(HostileInput, CallerNames) {
  // Control bytes but the blank (the field separator), CR and LF (which end
  // the line).
  std::string controls;
  for (int b = 0; b < 0x20; ++b)
    if (b != '\r' && b != '\n') controls += static_cast<char>(b);
  controls += '\x7F';
  std::vector<Case> cases = {
      {"escape sequences", [](const BoardFixture& b) { caller_named(b, "\x1b[2J\x1b[H", "\x1b[31mRED\x1b]0;X"); },
       1, no_stop, "\x1b"},
      {"bells", [](const BoardFixture& b) { caller_named(b, "BEL\x07\x07", "X\x07"); }, 1, no_stop, "\x07"},
      {"end-of-file marks", [](const BoardFixture& b) { caller_named(b, "EOF\x1A", "MARK\x1A"); }, 1, no_stop,
       "\x1A"},
      {"a message start line", [](const BoardFixture& b) { caller_named(b, "\x18SOM3", "\x18SOM0"); }, 1, no_stop,
       "\x18"},
      {"every control byte, not found in the user file",
       [controls](const BoardFixture& b) { caller_named(b, controls.substr(0, 15), controls.substr(15)); }, 1,
       no_stop, controls.substr(1, 24)},
      {"every control byte, found in the user file",
       [controls](const BoardFixture& b) { caller_named(b, controls.substr(0, 15), controls.substr(16)); }, 1,
       no_stop, controls.substr(1, 14) + controls.substr(16)},
      {"300 bytes", [](const BoardFixture& b) { caller_named(b, std::string(150, 'A'), std::string(149, 'B')); },
       1, no_stop},
      {"32,000 bytes",
       [](const BoardFixture& b) { caller_named(b, std::string(16000, 'A'), std::string(15999, 'B')); }, 1,
       no_stop},
  };
  // Bytes 0x80 to 0xFF, in names of 31 bytes that the user file holds and
  // the main screen shows whole.
  for (int first = 0x80; first <= 0xFF; first += 30) {
    const int last = std::min(first + 29, 0xFF);
    const std::string bytes = byte_range(first, last);
    const std::size_t half = std::min<std::size_t>(15, bytes.size() - 1);
    cases.push_back({"bytes from 0x80 to 0xFF", [bytes, half](const BoardFixture& b) {
                       caller_named(b, bytes.substr(0, half), bytes.substr(half));
                     },
                     1, no_stop, bytes});
  }
  run_table(cases);
}

TEST(HostileInput, BrokenCallerAndUserFiles) {
  std::vector<Case> cases = {
      {"empty current-caller file", [](const BoardFixture& b) { write_file(b.board_dir + "/gtuser.bbs", ""); }, 2,
       "Input past end of file"},
      {"current-caller line with eight blanks",
       [](const BoardFixture& b) { b.write_caller_line("1 JOHN SMITH 2400 ANSI Y 1 60 NSW"); }, 2,
       "Illegal function call"},
      {"user file of 511 bytes",
       [](const BoardFixture& b) { write_file(b.board_dir + "/_user.ctl", std::string(511, 'J')); }, 1, no_stop},
      {"user file that is a directory",
       [](const BoardFixture& b) {
         std::remove((b.board_dir + "/_user.ctl").c_str());
         make_directory(b.board_dir + "/_user.ctl");
       },
       2, "Path/File access error"},
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    cases.push_back({"current-caller file of binary junk", [seed](const BoardFixture& b) {
                       std::mt19937 random(seed);
                       write_file(b.board_dir + "/gtuser.bbs", random_bytes(random, 4096));
                     }});
    cases.push_back({"current-caller line of junk with nine blanks", [seed](const BoardFixture& b) {
                       std::mt19937 random(seed);
                       std::string line = random_bytes(random, 600);
                       for (char& c : line)
                         if (c == '\r' || c == '\n' || c == ' ') c = 'x';
                       for (int k = 1; k <= 9; ++k) line[static_cast<std::size_t>(k) * 60] = ' ';
                       write_file(b.board_dir + "/gtuser.bbs", line);
                     }});
    cases.push_back({"user file of random bytes", [seed](const BoardFixture& b) {
                       std::mt19937 random(seed);
                       write_file(b.board_dir + "/_user.ctl", random_bytes(random, 64 * 512 + 100));
                     }});
    // His details are junk, CR and LF among them, but his number matches:
    // the junk goes into the report, the log and the message.
    cases.push_back({"the caller's record of random bytes", [seed](const BoardFixture& b) {
                       std::mt19937 random(seed);
                       std::string record = random_bytes(random, 512);
                       record.replace(1, 11, std::string("JOHN SMITH\0", 11));
                       record.replace(135, 21, std::string("(02) 555-1234") + std::string(8, '\0'));
                       write_file(b.board_dir + "/_user.ctl", record);
                     },
                     1, no_stop});
  }
  run_table(cases);
}

TEST(HostileInput, BrokenMessageControlFiles) {
  std::vector<Case> cases = {
      {"control file of 127 bytes: message 1",
       [](const BoardFixture& b) {
         write_file(b.control_path(), std::string(127, '\x7F'));
         std::remove(b.text_path("00001.MES").c_str());
       },
       1, no_stop},
      {"control file whose last number is 32767",
       [](const BoardFixture& b) { write_message_control(b.control_path(), std::vector<std::int16_t>{32767}); }, 1,
       "Bad record number", {}, false},
      {"control file that is a directory",
       [](const BoardFixture& b) {
         std::remove(b.control_path().c_str());
         make_directory(b.control_path());
       },
       1, "Path/File access error", {}, false},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    Case c{"control file of random records", [seed](const BoardFixture& b) {
             std::mt19937 random(seed);
             write_file(b.control_path(), random_bytes(random, 5 * 128));
           }};
    c.checks_base = false;  // random numbers are no message base to begin with
    cases.push_back(c);
  }
  run_table(cases);
}

TEST(HostileInput, ListsWithOddLineEnds) {
  const auto list = [](std::string bytes) {
    return [bytes](const BoardFixture& b) { write_file(b.program_dir + "/TELWARD.FON", bytes); };
  };
  const std::vector<Case> cases = {
      {"CR only", list("0299990000\r025551234\r0211112222\r"), 1, no_stop},
      {"LF only", list("0299990000\n025551234\n"), 1, no_stop},
      {"mixed, last line without an end", list("0299990000\r\n0211112222\r\n\r02333\n025551234"), 1, no_stop},
      {"LF CR taken as two line ends", list("0299990000\n\r025551234\n\r"), 1, no_stop},
      {"a 100,000-byte line", list(std::string(100000, '7') + "\r\n0299990000\r\n"), 0, no_stop},
      {"a 100,000-byte line that matches", list("025551234" + std::string(99991, ' ') + "\r\n"), 1, no_stop},
      // With pauses, so that the progress window is sent while it shows the line.
      {"a line of control bytes and high bytes", list("\x1b[2J\x07\x1A\x18SOM1\xFF\x80\r\n"), 0, no_stop,
       "\x1b\x07\x1A\x18\xFF\x80", true, "0.02"},
      {"nothing but blanks and line ends", list("   \r\n\r\n\n"), 0, no_stop},
  };
  // None of these has the blank line that matches a caller not found; the
  // caller here is found, so the status says whether a line matched.
  run_table(cases);
}

TEST(HostileInput, ConfigurationNamingFilesForDirectories) {
  const auto config = [](const char* key) {
    return [key](const BoardFixture& b) {
      const std::string file = b.root / "a-file";
      write_file(file, "not a directory\r\n");
      const std::string log = std::string(key) == "LO" ? file : b.log_dir;
      const std::string messages = std::string(key) == "SM" ? file : b.message_dir;
      write_file(b.board_dir + "/gt.cnf", dos_lines({"LO=" + log, "SM=" + messages}));
    };
  };
  const std::vector<Case> cases = {
      {"LO names a file", config("LO"), 2, "Path not found"},
      {"SM names a file", config("SM"), 1, "Path not found"},
  };
  run_table(cases);
}

// A file of `size` bytes that holds `head` at its start and `tail` at its
// end and NUL bytes between, as a hole that takes no disk space.
void write_sparse(const std::string& path, std::uint64_t size, const std::string& head, const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// A line costs the same small memory however long it is: 2 GiB lines of NUL
// bytes as each text file the run reads, and a matching number followed by
// a 2 GiB line, end as a short file would, in a few seconds, without the
// run's memory growing; /dev/zero's endless line is refused as no file. (The board's files are not read back here: the
// other tables' look at every file would read the 2 GiB too.)
TEST(HostileInput, TwoGibiByteLinesInEveryTextFile) {
  constexpr std::uint64_t huge = std::uint64_t{2} << 30;
  // Flat: a few MiB; under the address sanitizer its shadow memory comes on
  // top (about 48 MiB), still far below a 2 GiB line copied.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long flat_kib = 128 * 1024;
#else
  constexpr long flat_kib = 16 * 1024;
#endif
  struct Case {
    const char* name;
    const char* file;
    std::string head, tail;  // of the sparse file; none: /dev/zero, an endless line
    int status;
    const char* stop;
    bool endless = false;
  };
  const Case cases[] = {
      {"the list: one line of NUL bytes", "program/TELWARD.FON", "", "", 0, ""},
      {"the list: a line of NUL bytes, then the number", "program/TELWARD.FON", "", "\r\n025551234\r\n", 1, ""},
      {"the list: the number, then NUL bytes on its line", "program/TELWARD.FON", "025551234", "", 0, ""},
      {"the current-caller file", "board/gtuser.bbs", "", "", 2, "Illegal function call"},
      {"the board configuration", "board/gt.cnf", "", "", 2, "Path not found"},  // no LO line
      {"the event schedule", "board/SCHEDULE.BBS", "NET=123\r\n", "", 1, ""},
      {"the node list", "board/NODELIST.BBS", "", "\r\n", 1, ""},
      // No regular file: refused at once, never read.
      {"the list: /dev/zero", "program/TELWARD.FON", "", "", 2, "Path/File access error", true},
  };
  std::vector<std::string> findings(std::size(cases));
  parallel_for(std::size(cases), [&](std::size_t i) {
    const Case& c = cases[i];
    BoardFixture board;
    board.write_list({"025551234"});
    if (c.endless) {
      ::unlink((board.root / c.file).c_str());
      ASSERT_EQ(::symlink("/dev/zero", (board.root / c.file).c_str()), 0);
    } else {
      write_sparse(board.root / c.file, huge, c.head, c.tail);
    }
    auto env = board.environment();
    env["TELWARD_CONSOLE"] = "none";
    env["TELWARD_DELAY_SCALE"] = "0";
    const ProcessResult run = run_process(telward_binary(), env, 60);
    const StopLine stop = parse_stop_line(run.err);
    findings[i] = "status " + std::to_string(run.status) + ", stop [" + (stop.found ? stop.text : "") + "], " +
                  std::to_string(run.peak_kib) + " KiB, " + std::to_string(run.seconds) + " s";
    EXPECT_EQ(run.status, c.status) << c.name << ": " << findings[i] << run.err;
    EXPECT_EQ(stop.found ? stop.text : "", c.stop) << c.name << ": " << findings[i];
    EXPECT_LE(run.peak_kib, flat_kib) << c.name << ": " << findings[i];
    ::unlink((board.root / c.file).c_str());
  });
  for (std::size_t i = 0; i < std::size(cases); ++i) std::printf("%-50s %s\n", cases[i].name, findings[i].c_str());
}

}  // namespace
}  // namespace telward
