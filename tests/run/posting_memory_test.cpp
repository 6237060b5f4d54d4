// The posting's memory is flat: a banned caller's run stays within 6 MiB of
// peak resident memory whatever the size of the message text file it posts
// into, of its own report, and of a report file left over, as the posting
// scans and copies them in fixed blocks. Measured as bench/run measures (a
// bound, not a timing).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr long peak_bound_kib = 6 * 1024;

// Lines of about 70 bytes up to `size` bytes.
std::string many_lines(std::size_t size, const std::string& line) {
  std::string text;
  text.reserve(size + line.size() + 2);
  while (text.size() < size) text += line + "\r\n";
  return text;
}

TEST(PostingMemory, FlatWhateverTheSizeOfTheFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine are no measure of the run's own";
#endif
  const std::string text_line(68, 'x');
  const std::string report_line = "  User      : " + std::string(54, 'r');
  const struct {
    const char* name;
    std::size_t text_bytes;      // extra lines in 00001.MES before the posting
    int matching_lines;          // list lines that match the caller
    std::size_t leftover_bytes;  // a report file left over
  } cases[] = {
      {"a small board", 0, 2, 0},
      {"a message text file of 64 MiB", 64u << 20, 2, 0},
      {"a report of 1,000 incidents", 0, 1000, 0},
      {"a report file of 32 MiB left over", 0, 2, 32u << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    board.write_list(std::vector<std::string>(static_cast<std::size_t>(c.matching_lines), "025551234"));
    const std::string text_before = read_file(board.text_path("00001.MES"));
    if (c.text_bytes > 0) write_file(board.text_path("00001.MES"), text_before + many_lines(c.text_bytes, text_line));
    std::size_t leftover_lines = 0;
    if (c.leftover_bytes > 0) {
      const std::string leftover = many_lines(c.leftover_bytes, report_line);
      leftover_lines = leftover.size() / (report_line.size() + 2);
      write_file(board.report_path(), leftover);
    }

    const ProcessResult run =
        run_process(TELWARD_SPAWN_TIMED, board.environment(), 120, {board.root / "out", telward_binary()});
    double seconds = 0;
    int status = -1;
    long peak_kib = 0;
    std::istringstream(run.err) >> seconds >> status >> peak_kib;
    EXPECT_EQ(status, 1) << run.err;
    EXPECT_GT(peak_kib, 0) << run.err;
    EXPECT_LE(peak_kib, peak_bound_kib);
    std::printf("%-40s peak %.1f MiB\n", c.name, static_cast<double>(peak_kib) / 1024);

    // Everything was posted after the board's three: the leftover lines,
    // which stand behind no owner line, in a message of their own.
    const MessageBase base = read_message_base(board.message_dir);
    EXPECT_EQ(base.problem, "");
    const std::size_t messages = c.leftover_bytes > 0 ? 2 : 1;
    ASSERT_EQ(base.headers.size(), 3 + messages);
    if (c.leftover_bytes > 0) {
      EXPECT_EQ(base.bodies.at(4).size(), leftover_lines);
    }
    EXPECT_EQ(base.bodies.at(3 + static_cast<int>(messages)).size(), static_cast<std::size_t>(c.matching_lines) * 18);
  }
}

}  // namespace
}  // namespace telward
