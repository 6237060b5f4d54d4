// The posting's block scan of text files against the line reader's view of
// the same files: the same lines (their bytes, where each begins and where
// the next begins), the same last start line, whatever the block size, on a
// table of files and on seeded random ones.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "msgbase/message_base.h"
#include "report/text_blocks.h"
#include "host/files.h"
#include "support/fixtures.h"
#include "support/message_records.h"

namespace telward {
namespace {

using support::ScratchDir;
using support::write_file;

struct LineSeen {
  std::uint64_t offset = 0;
  std::uint64_t next = 0;
  std::string bytes;
  friend bool operator==(const LineSeen&, const LineSeen&) = default;
};

// The line reader's lines, each placed in the file: it begins where the one
// before it ended, and its ending (CR LF, CR, LF, or none at the end) is
// what follows its bytes there.
std::vector<LineSeen> reader_view(const std::string& path, const std::string& file, std::string& problem) {
  LineReader reader(path);
  std::vector<LineSeen> lines;
  std::string line;
  std::uint64_t offset = 0;
  while (reader.read(line)) {
    if (file.compare(offset, line.size(), line) != 0) problem += "a line is not where the one before ended; ";
    std::uint64_t next = offset + line.size();
    if (file.compare(next, 2, "\r\n") == 0) next += 2;
    else if (next < file.size() && (file[next] == '\r' || file[next] == '\n')) next += 1;
    lines.push_back({offset, next, line});
    offset = next;
  }
  reader.close();
  if (offset != file.size()) problem += "the reader's lines do not reach the end; ";
  return lines;
}

std::vector<LineSeen> block_view(const std::string& path, std::size_t block_size, std::string& problem) {
  std::optional<RecordFile> file = RecordFile::open_shared(path);
  std::vector<LineSeen> lines;
  std::string bytes;
  scan_text_blocks(
      *file, 0, [&](std::string_view piece) { bytes += piece; },
      [&](const ScannedLine& line) {
        if (line.length != bytes.size()) problem += "a line's length is not its pieces'; ";
        if (line.head != std::string_view(bytes).substr(0, scanned_head_size)) problem += "a head is wrong; ";
        lines.push_back({line.offset, line.next, bytes});
        bytes.clear();
      },
      block_size);
  file->close();
  return lines;
}

// The last start line as the line reader sees it.
std::optional<FoundStartLine> reader_last_start(const std::vector<LineSeen>& lines) {
  std::optional<FoundStartLine> found;
  for (const LineSeen& line : lines)
    if (line.bytes.starts_with("\x18SOM"))
      found = FoundStartLine{line.offset, line.bytes.size(), line.bytes.substr(0, scanned_head_size)};
  return found;
}

constexpr std::size_t block_sizes[] = {1, 2, 3, 5, 7, 16, 129, text_block_size};

void expect_same_view(const std::string& file) {
  ScratchDir dir;
  const std::string path = dir / "00001.MES";
  write_file(path, file);
  std::string problem;
  const std::vector<LineSeen> expected = reader_view(path, file, problem);
  ASSERT_EQ(problem, "");
  for (const std::size_t block_size : block_sizes) {
    SCOPED_TRACE("block size " + std::to_string(block_size));
    EXPECT_EQ(block_view(path, block_size, problem), expected);
    EXPECT_EQ(problem, "");
    const auto found = find_last_start_line(path, block_size);
    const auto wanted = reader_last_start(expected);
    ASSERT_EQ(found.has_value(), wanted.has_value());
    if (found) {
      EXPECT_EQ(found->offset, wanted->offset);
      EXPECT_EQ(found->length, wanted->length);
      EXPECT_EQ(found->head, wanted->head);
    }
  }
}

TEST(TextBlocks, TheSameLinesAsTheLineReader) {
  const std::string long_line(300, 'x');
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"CR LF lines", "\x18SOM0\r\none\r\n\r\ntwo\r\n"},
      {"lone CR and lone LF", "a\rb\nc\r\r\nd"},
      {"CR at the end of the file", "a\r"},
      {"CR LF split across blocks at every size", "ab\r\ncd\r\nef\r\n\r\n"},
      {"no final ending", "\x18SOM0\r\nlast"},
      {"lines longer than a block and than the head", long_line + "\r\n\x18SOM1" + long_line + "\r\n"},
      {"NUL bytes and end-of-file marks", std::string("\0a\0\r\n\x1A\x18SOM2\r\n\x1A", 13)},
      {"start lines: the last one counts", "\x18SOM0\r\nx\r\n\x18SOM1\r\ny\r\n\x18SOM1\r\n"},
      {"a start line with more after it", "\x18SOM3 extra\r\ntext\r\n"},
      {"no start line", "one\r\ntwo\r\n"},
      {"a start line cut short", "\x18SO\r\n\x18SOM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_view(c.file);
  }
}

TEST(TextBlocks, TheSameLinesOnRandomFiles) {
  std::mt19937 random(20261225);
  // Bytes that make lines and start lines often.
  const std::string alphabet = std::string("\r\n\r\n\x18SOM0123ab \x1A", 17) + std::string(1, '\0');
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string file;
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400)(random);
    for (std::size_t i = 0; i < size; ++i) {
      if (random() % 9 == 0) file += start_line(static_cast<int>(random() % 10) + 1) + "\r\n";
      else file += alphabet[random() % alphabet.size()];
    }
    expect_same_view(file);
  }
}

// The posting's cut of a killed posting's text, on random message text
// files, against the line reader's view: the text of message 4 is cut off
// when the file's last start line is exactly message 4's, else every byte
// stays; the new text follows.
TEST(TextBlocks, TheOrphanCutAsTheLineReaderSeesIt) {
  std::mt19937 random(1225);
  const std::string alphabet = std::string("\r\n\r\nab \x1A", 8);
  const std::string report = support::dos_lines({"a report", "", "its end"});
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string file;
    const int pieces = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 3 == 0) file += start_line(static_cast<int>(random() % 5) + 1) + "\r\n";
      else file += alphabet[random() % alphabet.size()];
    }
    support::MessageBoard board;
    support::write_message_control(board.control_path(), std::vector<std::int16_t>{1, 2, 3});
    support::write_file(board.text_path("00001.MES"), file);
    support::write_file(board.report_path(), report);

    // What appending keeps (an end-of-file mark in the last 128 bytes goes,
    // with what follows it), then the reader's last start line.
    std::string kept = file;
    const std::size_t mark = kept.find('\x1A', kept.size() < 128 ? 0 : kept.size() - 128);
    if (mark != std::string::npos) kept.resize(mark);
    const std::string kept_path = board.root / "kept";
    support::write_file(kept_path, kept);
    std::string problem;
    const auto last = reader_last_start(reader_view(kept_path, kept, problem));
    ASSERT_EQ(problem, "");
    if (last && last->length == 5 && last->head == start_line(4)) kept.resize(last->offset);
    // A last line without its ending is ended, so that the start line
    // begins a line of its own.
    if (!kept.empty() && kept.back() != '\r' && kept.back() != '\n') kept += "\r\n";

    const std::vector<PostedMessage> posted =
        post_sysop_messages(0, board.board_dir, board.message_dir, board.program_dir, support::posting_clock());
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].number, 4);
    EXPECT_EQ(support::read_file(board.text_path("00001.MES")), kept + start_line(4) + "\r\n" + report);
  }
}

}  // namespace
}  // namespace telward
