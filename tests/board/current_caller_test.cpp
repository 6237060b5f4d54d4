// The current-caller line, the caller's name, and the cleaning of the
// looked-up details.
#include "board/current_caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stop_capture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace std::string_literals;
using support::ScratchDir;

TEST(SplitCallerLine, FindsTenFieldsBetweenNineSeparators) {
  const struct {
    std::string line;
    CallerFields expected;
  } cases[] = {
      {"1 JOHN SMITH SYDNEY 3 4 5 6 7 8", {"1", "JOHN", "SMITH", "SYDNEY", "3", "4", "5", "6", "7", "8"}},
      // The byte right behind a separator belongs to the next field, even a blank.
      {"1  JOHN SMITH a b c d e f g", {"1", " JOHN", "SMITH", "a", "b", "c", "d", "e", "f", "g"}},
      // More than nine separators: field 10 keeps the rest, blanks included.
      {"1 JOHN SMITH a b c d e f g h  i ", {"1", "JOHN", "SMITH", "a", "b", "c", "d", "e", "f", "g h  i "}},
      // The ninth separator is the last byte: field 10 is empty.
      {"1 JOHN SMITH a b c d e f ", {"1", "JOHN", "SMITH", "a", "b", "c", "d", "e", "f", ""}},
      // A line that begins with a blank has an empty first field.
      {" JOHN SMITH a b c d e f g", {"", "JOHN", "SMITH", "a", "b", "c", "d", "e", "f", "g"}},
      // Nine blanks alone: each search skips the blank behind the last one.
      {std::string(17, ' '), {"", " ", " ", " ", " ", " ", " ", " ", " ", ""}},
      {"1 john smith a b c d e f g", {"1", "john", "smith", "a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_caller_line(c.line), c.expected) << "[" << c.line << "]";
}

TEST(SplitCallerLine, StopsWhenASeparatorIsMissing) {
  const std::string lines[] = {
      "",
      "JOHN",
      "1 JOHN SMITH a b c d e f",   // eight separators
      std::string(16, ' '),          // the ninth search starts past the end
      "1  JOHN SMITH a b c d e f",  // the doubled blank is taken by field 2
      "1\tJOHN\tSMITH\ta\tb\tc\td\te\tf\tg",
  };
  for (const auto& line : lines) {
    const auto failure = support::capture_stop([&] { split_caller_line(line); });
    ASSERT_TRUE(failure.raised) << "[" << line << "]";
    EXPECT_EQ(failure.text, stop_text::illegal_function_call);
    EXPECT_EQ(failure.operation, Operation::split_text);
  }
}

TEST(ReadCurrentCaller, TakesTheNameFromTheFirstLineOnly) {
  const struct {
    std::string file;
    std::string name;
  } cases[] = {
      {"1 JOHN SMITH a b c d e f g\r\n2 MARY JONES a b c d e f g\r\n", "JOHN SMITH"},
      {"1  JOHN SMITH a b c d e f g\r\n", " JOHN SMITH"},
      {"1 John Smith a b c d e f g", "John Smith"},  // no line ending
      {"1 JOHN SMITH a b c d e f g\r\n1 x y\r\n", "JOHN SMITH"},  // a faulty later line is not read
  };
  for (const auto& c : cases) {
    ScratchDir board;
    support::write_file(board / "gtuser.bbs", c.file);
    CallerRecord caller;
    caller.phone = "kept";
    const CallerFields fields = read_current_caller(board.path, caller);
    EXPECT_EQ(caller.name, c.name);
    EXPECT_EQ(caller.name, fields[1] + " " + fields[2]);
    EXPECT_EQ(caller.phone, "kept");
  }
}

TEST(ReadCurrentCaller, StopsOnAMissingEmptyOrShortFile) {
  const struct {
    const char* file;  // nullptr: no file at all
    std::string_view text;
    Operation operation;
  } cases[] = {
      {nullptr, stop_text::file_not_found, Operation::open_read},
      {"", stop_text::input_past_end, Operation::read_text},
      {"1 JOHN SMITH\r\n", stop_text::illegal_function_call, Operation::split_text},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    if (c.file) support::write_file(board / "gtuser.bbs", c.file);
    CallerRecord caller;
    const auto failure = support::capture_stop([&] { read_current_caller(board.path, caller); });
    ASSERT_TRUE(failure.raised);
    EXPECT_EQ(failure.text, c.text);
    EXPECT_EQ(failure.operation, c.operation);
    EXPECT_EQ(caller.name, "");
  }
}

TEST(ReorderDate, PicksDayMonthAndYearByPosition) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"19940521", "21/05/1994"},
      {"", "//"},
      {"1", "1//1"},
      {"19", "19//19"},
      {"1994", "94//1994"},
      {"19945", "45/5/1994"},
      {"199405", "05/05/1994"},
      {"1994052", "52/05/1994"},
      {"1994052199", "99/05/1994"},
  };
  for (const auto& c : cases) EXPECT_EQ(reorder_date(c.text), c.expected) << c.text;
}

TEST(FinishCallerRecord, CleansEveryDetailAndShowsTheNormalisedPhone) {
  CallerRecord caller;
  caller.name = " JOHN SMITH";
  caller.phone = "(02) 555-1234" + std::string(8, '\0');
  caller.first_on_date = "19940521\0"s;
  caller.first_on_time = "10:30\0"s;
  caller.address_line1 = "  12 High Street " + std::string(14, '\0');
  caller.address_line2 = std::string(31, ' ');
  caller.caller_number = " 123";
  caller.max_calls = " 99";
  caller.birthday = "19601231\0"s;

  std::vector<std::string> shown;
  finish_caller_record(caller, [&](std::string_view name, std::string_view phone) {
    shown.push_back(std::string(name) + "|" + std::string(phone));
    // The phone is normalised before the notice and the rest cleaned after it.
    EXPECT_EQ(caller.first_on_date, "19940521\0"s);
  });
  EXPECT_EQ(shown, (std::vector<std::string>{" JOHN SMITH|025551234"}));
  EXPECT_EQ(caller.name, " JOHN SMITH");
  EXPECT_EQ(caller.phone, "025551234");
  EXPECT_EQ(caller.first_on_date, "21/05/1994");
  EXPECT_EQ(caller.first_on_time, "10:30");
  EXPECT_EQ(caller.address_line1, "12 High Street");
  EXPECT_EQ(caller.address_line2, "");
  EXPECT_EQ(caller.caller_number, "123");
  EXPECT_EQ(caller.max_calls, "99");
  EXPECT_EQ(caller.birthday, "31/12/1960");
}

TEST(FinishCallerRecord, LeavesAnUnknownCallerWithEmptyDetails) {
  CallerRecord caller;
  caller.name = "JOHN SMITH";
  int notices = 0;
  finish_caller_record(caller, [&](std::string_view, std::string_view phone) {
    ++notices;
    EXPECT_EQ(phone, "");
  });
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(caller.phone, "");
  EXPECT_EQ(caller.first_on_date, "//");
  EXPECT_EQ(caller.birthday, "//");
  EXPECT_EQ(caller.first_on_time, "");
  EXPECT_EQ(caller.caller_number, "");
}

}  // namespace
}  // namespace telward
