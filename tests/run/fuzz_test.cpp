// The small parsers under seeded random input: 100,000 generated cases per
// parser, each checked against the parser's promise (parser_properties.h),
// and the inputs that the libFuzzer runs kept (tests/run/fuzz/corpus)
// replayed as regression cases. The readers of whole files likewise: their
// seed inputs, then 2,000 of them mutated per reader (file_properties.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file_properties.h"
#include "parser_properties.h"
#include "support/fixtures.h"
#include "support/user_records.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr int cases_per_parser = 100000;

// A generator of one parser's inputs, from the seeded random source.
using Generate = std::string (*)(std::mt19937& random);

int below(std::mt19937& random, int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); }

// `length` bytes drawn mostly from `alphabet`, now and then any byte.
std::string draw(std::mt19937& random, int length, std::string_view alphabet) {
  std::string text;
  for (int i = 0; i < length; ++i)
    text += below(random, 10) == 0 ? static_cast<char>(random() & 0xFF)
                                   : alphabet[static_cast<std::size_t>(below(random, static_cast<int>(alphabet.size())))];
  return text;
}

std::string pick(std::mt19937& random, const std::vector<std::string>& choices) {
  return choices[static_cast<std::size_t>(below(random, static_cast<int>(choices.size())))];
}

std::string caller_line(std::mt19937& random) { return draw(random, below(random, 40), std::string("  ab\0\xFF", 6)); }

std::string config_line(std::mt19937& random) {
  return pick(random, {"LO", "SM", "lo", "sM", "L", "S", "", "LOG", "SMM", "XX"}) +
         draw(random, below(random, 3), "= :") + draw(random, below(random, 8), "/ab ");
}

std::string schedule_line(std::mt19937& random) {
  return pick(random, {"NET=", "NODE=", "NET", "NODE", "net=", "NETWORK=", " NET=", ""}) +
         draw(random, below(random, 7), "0123 =");
}

std::string node_line(std::mt19937& random) {
  const int length = below(random, 4) == 0 ? below(random, 200) : 55 + below(random, 30);
  return draw(random, length, std::string("  AB\0", 5));
}

// Half raw bytes, half records written from fields of any length; the name
// looked up is now the record's own name or a part of it, now another.
std::string user_record_input(std::mt19937& random) {
  std::string record;
  if (below(random, 2) == 0) {
    record = draw(random, 512, std::string("AB \0", 4));
  } else {
    UserRecordFields fields;
    const auto field = [&] { return draw(random, below(random, 40), "AB 0123\r\n"); };
    fields.name = field();
    fields.first_on_date = field();
    fields.first_on_time = field();
    fields.address_line1 = field();
    fields.address_line2 = field();
    fields.phone = field();
    fields.birthday = field();
    fields.caller_number = static_cast<std::int32_t>(random());
    fields.max_calls = below(random, 2) == 0 ? -1 : static_cast<std::int32_t>(random() % 1000);
    fields.filler = static_cast<char>(random() & 0xFF);
    record = encode_user_record(fields);
  }
  std::string name;
  switch (below(random, 3)) {
    case 0: name = record.substr(1, static_cast<std::size_t>(below(random, 36))); break;
    case 1: name = record.substr(1, 31) + draw(random, below(random, 3), "AB"); break;
    default: name = draw(random, below(random, 34), std::string("AB \0", 4)); break;
  }
  return record + name;
}

std::string line_matches_input(std::mt19937& random) {
  const std::string number = draw(random, below(random, 12), "0123456789");
  std::string line;
  switch (below(random, 6)) {
    case 0: line = number + std::string(static_cast<std::size_t>(below(random, 4)), ' '); break;
    case 1: line = std::string(static_cast<std::size_t>(1 + below(random, 3)), ' ') + number; break;
    case 2: line = number.substr(0, static_cast<std::size_t>(below(random, 12))); break;
    case 3: line = number + draw(random, 1 + below(random, 3), "0 x"); break;
    case 4: line = std::string(static_cast<std::size_t>(below(random, 4)), ' '); break;
    default: line = draw(random, below(random, 14), "0123 "); break;
  }
  return line + "\n" + number;
}

struct Parser {
  const char* target;  // the fuzz target's name
  Generate generate;
};

void PrintTo(const Parser& parser, std::ostream* out) { *out << parser.target; }

class SeededFuzz : public ::testing::TestWithParam<Parser> {};

TEST_P(SeededFuzz, ParserKeepsItsPromiseOnRandomInput) {
  const Parser parser = GetParam();
  std::mt19937 random(20260101);
  int failures = 0;
  for (int i = 0; i < cases_per_parser && failures < 5; ++i) {
    const std::string input = parser.generate(random);
    const std::string problem = check_fuzz_input(parser.target, input);
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << "case " << i << ": " << problem;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parsers, SeededFuzz,
                         ::testing::Values(Parser{"split_caller_line", caller_line},
                                           Parser{"board_config_line", config_line},
                                           Parser{"schedule_line", schedule_line}, Parser{"node_line", node_line},
                                           Parser{"user_record", user_record_input},
                                           Parser{"line_matches", line_matches_input}),
                         [](const ::testing::TestParamInfo<Parser>& info) { return std::string(info.param.target); });

// The checks agree with the parsers on inputs whose answers other tests spell
// out, the short current-caller line (a stop) among them.
TEST(FuzzChecks, AgreeOnKnownInputs) {
  struct Case {
    const char* target;
    std::string input;
  };
  const Case cases[] = {
      {"split_caller_line", "1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY"},
      {"split_caller_line", "1 JOHN SMITH 2400 ANSI Y 1 60 NSW"},
      {"split_caller_line", "a  b c d e f g h i"},
      {"board_config_line", "LO=C:\\LOGS"},
      {"board_config_line", "LO"},
      {"schedule_line", "NODE=04567"},
      {"node_line", std::string(61, 'x') + "SUE SYSOP   "},
      {"line_matches", "025551234  \n025551234"},
      {"line_matches", " 025551234\n025551234"},
      {"user_record", std::string(1, '\0') + "JOHN SMITH" + std::string(501, '\0') + "JOHN"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_fuzz_input(c.target, c.input), "") << c.target << " " << c.input;
  EXPECT_NE(check_fuzz_input("no such parser", "x"), "");
}

// Whole files: a seed made by the record writers, changed in a few places
// the way a torn write, an editor or a hostile board would change it.
constexpr int cases_per_file_reader = 2000;

std::string mutated(std::mt19937& random, std::string input) {
  static const std::vector<std::string> fragments = {
      "\r\n", "\r", "\n", "\x1A", std::string(1, '\0'), " ", "\x18SOM0", "\x18SOM3\r\n", "\x18SOM9\r\n",
      "\xC4\xC4\xC4", " User      : ", " BANNED No : ", " Saturday, 26th March 1994 At 09:05:12\r\n",
      "\xFF\x7F", "\x1B[2J", "(02) ", "-", "+61", "; note", "@TELWARD-POSTING message=3 bytes=", " sender=41"};
  const int changes = 1 + below(random, 4);
  for (int i = 0; i < changes; ++i) {
    const std::size_t at = input.empty() ? 0 : static_cast<std::size_t>(random() % (input.size() + 1));
    switch (below(random, 5)) {
      case 0:
        if (at < input.size()) input[at] = static_cast<char>(random() & 0xFF);
        break;
      case 1: input.resize(at); break;
      case 2: input.insert(at, pick(random, fragments)); break;
      case 3: input.erase(at, static_cast<std::size_t>(below(random, 40))); break;
      default: {
        const std::size_t from = at - std::min<std::size_t>(at, static_cast<std::size_t>(below(random, 200)));
        input.insert(at, input.substr(from, at - from));
        break;
      }
    }
  }
  return input;
}

class SeededFileFuzz : public ::testing::TestWithParam<const char*> {};

TEST_P(SeededFileFuzz, ReaderKeepsItsPromiseOnItsSeedsAndOnChangedFiles) {
  const char* target = GetParam();
  const std::vector<std::string> seeds = file_fuzz_seeds(target);
  ASSERT_FALSE(seeds.empty());
  for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(check_fuzz_input(target, seeds[i]), "") << "seed " << i;
  std::mt19937 random(20260101);
  int failures = 0;
  for (int i = 0; i < cases_per_file_reader && failures < 5; ++i) {
    const std::string input = mutated(random, pick(random, seeds));
    const std::string problem = check_fuzz_input(target, input);
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << "case " << i << ": " << problem;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, SeededFileFuzz, ::testing::ValuesIn(file_fuzz_target_names),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(FuzzChecks, KeptFuzzInputsStillPass) {
  const std::filesystem::path corpus = std::filesystem::path(TELWARD_SOURCE_DIR) / "tests/run/fuzz/corpus";
  // A whole-file reader has kept inputs only when a fuzzing run was asked to
  // keep them (make fuzz FUZZ_KEEP=1); its seeds are replayed above.
  for (const char* target : file_fuzz_target_names) {
    const std::filesystem::path folder = corpus / target;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(check_fuzz_input(target, read_file(entry.path().string())), "") << entry.path();
  }
  for (const char* target : fuzz_target_names) {
    SCOPED_TRACE(target);
    const std::filesystem::path folder = corpus / target;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      ++inputs;
      EXPECT_EQ(check_fuzz_input(target, read_file(entry.path().string())), "") << entry.path();
    }
    EXPECT_GT(inputs, 0) << "no kept inputs for " << target;
  }
}

}  // namespace
}  // namespace telward
