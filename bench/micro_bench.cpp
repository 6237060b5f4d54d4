// Micro-benchmarks of the run's hot loops: the match rule, the progress line,
// the phone strip, the list reader, the pause that scales to nothing, and the
// user control scan.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "board/user_control.h"
#include "text/text.h"
#include "console/console.h"
#include "host/files.h"
#include "run/run_screens.h"
#include "screening/screening.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/user_records.h"

namespace {

using namespace telward;

// List lines as the benchmark board holds them: bare numbers of 9 to 11
// digits, some with trailing blanks, and once the caller's number.
const std::vector<std::string>& sample_lines() {
  static const std::vector<std::string> lines = {
      "0283746512", "04912837465", "093847561",   "0718273645  ", "025551234",
      "0655512340", "025551234  ", " 025551234", "0399887766",   "08123456789",
  };
  return lines;
}

void BM_line_matches(benchmark::State& state) {
  const auto& lines = sample_lines();
  std::size_t i = 0;
  int matches = 0;
  const NumberMatch number("025551234");  // as the screening loop makes it, once
  for (auto _ : state) {
    matches += number.matches(lines[i]) ? 1 : 0;
    if (++i == lines.size()) i = 0;
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_line_matches);

// A list as the benchmark board holds it (bench/make_board.cpp): numbers of
// 9 to 11 digits beginning with 0, one in eight with trailing blanks, in an
// order that no branch predictor learns; none is the caller's number.
std::string board_list(long lines) {
  std::uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  };
  std::string text;
  std::string line;
  for (long i = 0; i < lines; ++i) {
    do {
      line = "0";
      const int digits = 8 + static_cast<int>(next() % 3);
      for (int d = 0; d < digits; ++d) line += static_cast<char>('0' + next() % 10);
    } while (line == "025551234");
    if (next() % 8 == 0) line += "  ";
    text += line + "\r\n";
  }
  return text;
}

// The progress line of the screening window, in a console with no host
// (what TELWARD_CONSOLE=none leaves of it), for each line of a list of
// 100,000 lines as the reader hands them out: published only (argument 0),
// or with a snapshot after every line, as if the renderer looked each time,
// which draws the published line into the cells (argument 1). The reading
// is measured too (BM_read_list alone).
void BM_show_progress(benchmark::State& state) {
  Console console;
  RunScreen screen{console, make_run_colours()};
  open_screening_window(screen);
  const ProgressLine progress_line(screen, "025551234");
  ProgressLine::Writer progress = progress_line.writer();
  const bool look_each_time = state.range(0) != 0;
  support::ScratchDir dir;
  constexpr long list_lines = 100000;
  support::write_file(dir / "TELWARD.FON", board_list(list_lines));
  for (auto _ : state) {
    LineReader reader(dir / "TELWARD.FON");
    reader.for_each([&](const LineView& line) {
      progress.show(line);
      if (look_each_time) benchmark::DoNotOptimize(console.screen.take_snapshot());
    });
    reader.close();
  }
  benchmark::DoNotOptimize(console.screen.peek_snapshot().cells);
  state.SetItemsProcessed(state.iterations() * list_lines);
}
BENCHMARK(BM_show_progress)->Arg(0)->Arg(1);

void BM_strip_chars(benchmark::State& state) {
  // The stored phone field: 21 bytes, the number then NUL bytes.
  std::array<char, 21> stored{};
  const std::string_view phone = "(02) 555-1234";
  std::copy(phone.begin(), phone.end(), stored.begin());
  std::array<char, 21> work{};
  std::uint16_t kept = 0;
  for (auto _ : state) {
    work = stored;
    kept = strip_chars(work, phone_strip_set);
    benchmark::DoNotOptimize(work);
  }
  benchmark::DoNotOptimize(kept);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_strip_chars);

// The per-line pause with TELWARD_DELAY_SCALE=0: the run's flush and sleep
// hooks are set, but nothing may be flushed or slept. With range(0) = 1 a
// screen log is kept too, which takes one frame per hold.
void BM_delay_units_scaled_to_zero(benchmark::State& state) {
  Console console;
  console.delay_scale = 0;
  int calls = 0;
  int frames = 0;
  console.host.flush = [&calls] { ++calls; };
  console.host.sleep = [&calls](double) { ++calls; };
  if (state.range(0) == 1) console.host.log_frame = [&frames](std::string_view) { ++frames; };
  for (auto _ : state) delay_units(console, 1000);
  if (calls != 0) state.SkipWithError("a pause scaled to nothing flushed or slept");
  if (state.range(0) == 1 && frames != static_cast<int>(state.iterations()))
    state.SkipWithError("a hold did not reach the screen log");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_delay_units_scaled_to_zero)->ArgName("screen_log")->Arg(0)->Arg(1);

// Reading a list of state.range(0) lines with the line reader, as the
// screening reads it: each line viewed in the reader's block.
void BM_read_list(benchmark::State& state) {
  support::ScratchDir dir;
  std::string text;
  const auto& lines = sample_lines();
  for (long i = 0; i < state.range(0); ++i) text += lines[static_cast<std::size_t>(i) % lines.size()] + "\r\n";
  support::write_file(dir / "TELWARD.FON", text);
  LineView line;
  long count = 0;
  for (auto _ : state) {
    LineReader reader(dir / "TELWARD.FON");
    while (reader.read(line)) ++count;
    reader.close();
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_read_list)->Arg(100000)->Unit(benchmark::kMillisecond);


// The run's screens as the run hands them to the screening loop: direct
// calls into a console with no host, pauses that scale to nothing.
struct DirectScreens {
  RunScreen& screen;
  void open_screening_window() const { telward::open_screening_window(screen); }
  const bool waits = telward::pauses_wait(screen.console);
  bool pauses_wait() const { return waits; }
  ProgressLine progress_line(std::string_view phone) const { return ProgressLine(screen, phone); }
  void show_alert() const { telward::show_alert(screen); }
  void close_alert() const { telward::close_alert(screen); }
  void close_screening_window() const { telward::close_screening_window(screen); }
  void show_log_notice() const {}
  void pause(int units) const { wait_or_hold(screen.console, units); }
};

// The whole screening loop over a list of state.range(0) lines that no line
// matches.
void BM_screen_caller(benchmark::State& state) {
  support::ScratchDir dir;
  support::write_file(dir / "TELWARD.FON", board_list(state.range(0)));
  Console console;
  console.delay_scale = 0;
  RunScreen screen{console, make_run_colours()};
  const DirectScreens screens{screen};
  CallerRecord caller;
  caller.name = "JOHN SMITH";
  caller.phone = "025551234";
  ReportHold hold;
  const IncidentSetting setting{dir.path, dir.path, "Monday 1 January 1994", "01/01/1994", "1.01",
                                [] { return DateTime{}; }, hold};
  bool banned = false;
  for (auto _ : state) screen_caller(caller, setting, screens, banned);
  if (banned) state.SkipWithError("a line matched");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_screen_caller)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The user control scan over a file of state.range(0) records with the
// caller's record last.
void BM_find_user_details(benchmark::State& state) {
  support::ScratchDir dir;
  std::vector<support::UserRecordFields> users(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i + 1 < users.size(); ++i) {
    users[i].name = "USER " + std::to_string(i);
    users[i].phone = "(03) 555-0000";
  }
  users.back() = support::john_smith();
  support::write_user_file(dir / "_user.ctl", users);
  users.clear();
  for (auto _ : state) {
    CallerRecord caller;
    caller.name = "JOHN SMITH";
    find_user_details(dir.path, caller);
    if (caller.phone.empty()) state.SkipWithError("the caller's record was not found");
    benchmark::DoNotOptimize(caller);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(user_record_size));
}
BENCHMARK(BM_find_user_details)->Arg(500)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
