// Micro-benchmarks of the run's hot loops: the match rule, the progress line,
// the phone strip, the list reader, the pause that scales to nothing, and the
// user control scan.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "board/user_control.h"
#include "console/console.h"
#include "platform/files.h"
#include "run/run_screens.h"
#include "screening/phone.h"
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
  for (auto _ : state) {
    matches += line_matches(lines[i], "025551234") ? 1 : 0;
    if (++i == lines.size()) i = 0;
  }
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_line_matches);

// The progress line of the screening window, drawn into a console with no
// host (what TELWARD_CONSOLE=none leaves of it).
void BM_show_progress(benchmark::State& state) {
  Console console;
  RunScreen screen{console, make_run_colours(), {}};
  open_screening_window(screen);
  const auto& lines = sample_lines();
  std::size_t i = 0;
  for (auto _ : state) {
    show_progress(screen, "025551234", lines[i]);
    if (++i == lines.size()) i = 0;
  }
  benchmark::DoNotOptimize(console.screen.cells);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_show_progress);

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

// Reading a list of state.range(0) lines with the line reader.
void BM_read_list(benchmark::State& state) {
  testing::ScratchDir dir;
  std::string text;
  const auto& lines = sample_lines();
  for (long i = 0; i < state.range(0); ++i) text += lines[static_cast<std::size_t>(i) % lines.size()] + "\r\n";
  testing::write_file(dir / "TELWARD.FON", text);
  std::string line;
  long count = 0;
  for (auto _ : state) {
    LineReader reader = open_line_reader(dir / "TELWARD.FON");
    while (read_line(reader, line)) ++count;
    close_reader(reader);
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_read_list)->Arg(100000)->Unit(benchmark::kMillisecond);

// The user control scan over a file of state.range(0) records with the
// caller's record last.
void BM_find_user_details(benchmark::State& state) {
  testing::ScratchDir dir;
  std::vector<testing::UserRecordFields> users(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i + 1 < users.size(); ++i) {
    users[i].name = "USER " + std::to_string(i);
    users[i].phone = "(03) 555-0000";
  }
  users.back() = testing::john_smith();
  testing::write_user_file(dir / "_user.ctl", users);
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
