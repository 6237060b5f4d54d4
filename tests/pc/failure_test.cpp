// The failure type: stop texts for system errors, the location format and
// raising.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pc/failure.h"
#include "support/stop_capture.h"

namespace telward {
namespace {

TEST(StopTextForErrno, MapsEverySystemErrorToItsText) {
  struct Case {
    int error_number;
    bool directory_missing;
    const char* expected;
  };
  // The expected texts are spelled out instead of taken from the stop_text constants, so a changed
  // constant shows up here. ENOENT is the one number listed whose text depends on the flag. The
  // last rows use 0, -1 and 100000 to show that a number outside the known errors still gets a
  // text.
  const Case cases[] = {
      {ENOENT, false, "File not found"},
      {ENOENT, true, "Path not found"},
      {ENOTDIR, false, "Path not found"},
      {ENOTDIR, true, "Path not found"},
      {EACCES, false, "Permission denied"},
      {EPERM, false, "Permission denied"},
      {EISDIR, false, "Path/File access error"},
      {EROFS, false, "Path/File access error"},
      {ETXTBSY, false, "Path/File access error"},
      {EBUSY, false, "Path/File access error"},
      {EMFILE, false, "Too many files"},
      {ENFILE, false, "Too many files"},
      {ENAMETOOLONG, false, "Bad file name"},
      {EILSEQ, false, "Bad file name"},
      {ENOSPC, false, "Disk full"},
      {EDQUOT, false, "Disk full"},
      {EFBIG, false, "Disk full"},
      {ENXIO, false, "Disk not ready"},
      {ENODEV, false, "Disk not ready"},
      {ENOMEDIUM, false, "Disk not ready"},
      {EIO, false, "Disk-media error"},
      {ENOMEM, false, "Out of memory"},
      // The missing-directory flag speaks only for ENOENT.
      {EACCES, true, "Permission denied"},
      {ENOSPC, true, "Disk full"},
      // Anything else.
      {EBADF, false, "Device I/O error"},
      {EINVAL, false, "Device I/O error"},
      {EAGAIN, false, "Device I/O error"},
      {ENOLCK, false, "Device I/O error"},
      {EEXIST, false, "Device I/O error"},
      {0, false, "Device I/O error"},
      {-1, false, "Device I/O error"},
      {100000, true, "Device I/O error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stop_text_for_errno(c.error_number, c.directory_missing), c.expected)
        << "errno " << c.error_number << (c.directory_missing ? " (directory missing)" : "");
  }
}

TEST(StopText, TextsWithoutASystemErrorAreExact) {
  struct Case {
    std::string_view text;
    const char* expected;
  };
  // Each constant stands beside its literal wording, so even a change of case or spacing fails the
  // test.
  const Case cases[] = {
      {stop_text::input_past_end, "Input past end of file"},
      {stop_text::bad_record_number, "Bad record number"},
      {stop_text::illegal_function_call, "Illegal function call"},
      {stop_text::out_of_string_space, "Out of string space"},
      {stop_text::device_io_error, "Device I/O error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(StopLocation, IsTwoGroupsOfFourUpperCaseHexDigits) {
  struct Case {
    std::uint16_t step;
    Operation operation;
    const char* expected;
  };
  // The step comes first and the operation second, each padded with zeros to four digits: step
  // 0x0C with lock_records gives "000C:000A". Rows with a named operation therefore also fix its
  // numeric value (open_append 3, lock_records 10, memory 0x12), and renumbering the enumerators
  // would change the printed location. The cast values show that four significant digits come
  // through in either group.
  const Case cases[] = {
      {0, Operation::none, "0000:0000"},
      {7, Operation::open_append, "0007:0003"},
      {0x0C, Operation::lock_records, "000C:000A"},
      {0x00AB, Operation::memory, "00AB:0012"},
      {0xBEEF, static_cast<Operation>(0xCAFE), "BEEF:CAFE"},
      {0xFFFF, static_cast<Operation>(0xFFFF), "FFFF:FFFF"},
  };
  for (const Case& c : cases) {
    // The initializer takes the operation before the step, the reverse of the printed order.
    Failure failure{"x", c.operation, c.step};
    EXPECT_EQ(stop_location(failure), c.expected);
  }
}

TEST(RaiseFailure, ThrowsTheTextAndOperationWithNoStepYet) {
  try {
    raise_failure(stop_text::disk_full, Operation::write_text);
    // Reached when raise_failure returns normally; without it, a call that throws nothing would
    // skip the handler's checks and the test would pass.
    FAIL() << "raise_failure returned";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text, "Disk full");
    EXPECT_EQ(failure.operation, Operation::write_text);
    // The raising call is given a text and an operation but no step, so the step must still be
    // zero when the failure is caught.
    EXPECT_EQ(failure.step, 0);
  }
}

TEST(RaiseFailure, KeepsTextBytesExactly) {
  // The explicit length keeps the NUL and the two bytes behind it; built from the literal alone,
  // the string would end after "A". The last two bytes are not valid UTF-8, so a conversion on the
  // way would show.
  const std::string text("A\0\xE1\xFF", 4);
  const auto stop = support::capture_stop([&] { raise_failure(text, Operation::split_text); });
  EXPECT_TRUE(stop.raised);
  EXPECT_EQ(stop.text, text);
  EXPECT_EQ(stop.operation, Operation::split_text);
}

// Every exception reaches the one stop with its text; so does no exception
// at all (std::terminate called without one, where the handler asks for the
// exception that is not there).
TEST(FailureOf, GivesEveryExceptionAndNoneItsStopText) {
  struct Case {
    const char* name;
    std::exception_ptr exception;
    std::string_view text;
    Operation operation;
  };
  // make_exception_ptr wraps each exception so that it can sit in a table. length_error and
  // out_of_range share the base logic_error but need different texts, so they must be told apart
  // by their own types. EAGAIN inside a system_error gives the out-of-memory text, although
  // stop_text_for_errno maps the same number to "Device I/O error". The int 42 has no
  // std::exception base, and the null pointer must be recognised before any rethrow, because
  // rethrowing a null exception_ptr is undefined.
  const Case cases[] = {
      {"a failure", std::make_exception_ptr(Failure{"Disk full", Operation::write_text, 7, {}, {}, {}}), "Disk full",
       Operation::write_text},
      {"a refused memory request", std::make_exception_ptr(std::bad_alloc()), stop_text::out_of_memory,
       Operation::memory},
      {"a text past its limit", std::make_exception_ptr(std::length_error("long")), stop_text::out_of_string_space,
       Operation::memory},
      {"a refused thread", std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category())),
       stop_text::out_of_memory, Operation::host_service},
      {"an argument out of range", std::make_exception_ptr(std::out_of_range("at")), stop_text::illegal_function_call,
       Operation::host_service},
      {"anything else", std::make_exception_ptr(42), stop_text::device_io_error, Operation::host_service},
      {"no exception at all", std::exception_ptr(), stop_text::device_io_error, Operation::host_service},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure = failure_of(c.exception);
    EXPECT_EQ(failure.text, c.text);
    EXPECT_EQ(failure.operation, c.operation);
  }
}

}  // namespace
}  // namespace telward
