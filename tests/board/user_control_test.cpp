// Finding the caller in the user control file and handing the record's
// fields over raw.
#include "board/user_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/user_records.h"

namespace telward {
namespace {

using namespace std::string_literals;
using support::ScratchDir;
using support::UserRecordFields;

UserRecordFields user(std::string name, std::string phone = "5550000") {
  UserRecordFields fields;
  fields.name = std::move(name);
  fields.phone = std::move(phone);
  return fields;
}

// The phone found for `name` in a file of `records`; "none" when the record
// was left alone.
std::string phone_found(const std::vector<UserRecordFields>& records, const std::string& name,
                        const std::string& tail = {}) {
  ScratchDir board;
  support::write_user_file(board / "_user.ctl", records, tail);
  CallerRecord caller;
  caller.name = name;
  caller.phone = "none";
  find_user_details(board.path, caller);
  EXPECT_EQ(caller.name, name) << "the name is the key, never overwritten";
  return caller.phone.substr(0, caller.phone.find('\0'));
}

TEST(FindUserDetails, MatchesTheWholeNameField) {
  const std::string long_name(32, 'A');
  const std::string full_name = "JOHNATHAN ALEXANDER SMITHERSONS";  // all 31 bytes
  const struct {
    const char* what;
    std::vector<UserRecordFields> records;
    std::string name;
    std::string phone;
  } cases[] = {
      {"exact, padded with NUL bytes", {user("JOHN SMITH", "1")}, "JOHN SMITH", "1"},
      {"padded with blanks to the field's end", {user("JOHN SMITH" + std::string(21, ' '), "1")}, "JOHN SMITH", "1"},
      {"blanks, then NUL bytes", {user("JOHN SMITH   ", "1")}, "JOHN SMITH", "1"},
      {"a stored name that merely begins with the caller's is another user",
       {user("JOHN SMITHERS", "1"), user("JOHN SMITH", "2")}, "JOHN SMITH", "2"},
      {"the prefix alone finds nothing", {user("JOHN SMITHERS", "1")}, "JOHN SMITH", "none"},
      {"bytes after a NUL byte still count", {user("JOHN SMITH\0X"s, "1")}, "JOHN SMITH", "none"},
      {"the stored name is shorter than the caller's", {user("JOHN", "1")}, "JOHN SMITH", "none"},
      {"first of two equal names", {user("JOHN SMITH", "1"), user("JOHN SMITH", "2")}, "JOHN SMITH", "1"},
      {"later record", {user("MARY JONES", "1"), user("JOHN SMITH", "2")}, "JOHN SMITH", "2"},
      {"case counts", {user("JOHN SMITH", "1")}, "john smith", "none"},
      {"the caller's own NUL byte is compared too", {user("JOHN SMITH", "1")}, "JOHN SMITH\0"s, "1"},
      {"a caller's trailing blank must be stored", {user("JOHN SMITH", "1")}, "JOHN SMITH ", "none"},
      {"a leading blank counts", {user("JOHN SMITH", "1"), user(" JOHN SMITH", "2")}, " JOHN SMITH", "2"},
      {"a name filling all 31 bytes", {user(full_name, "1")}, full_name, "1"},
      {"a name one byte short of a full field", {user(full_name, "1")}, full_name.substr(0, 30), "none"},
      {"a longer name matches nothing", {user(long_name, "1"), user(std::string(31, 'A'), "2")}, long_name, "none"},
      {"an empty file", {}, "JOHN SMITH", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(phone_found(c.records, c.name), c.phone) << c.what;
}

TEST(FindUserDetails, ReadsOnlyWholeRecords) {
  // 1,000 bytes: one record and a partial second one that is never read.
  const std::string partial = support::encode_user_record(user("JOHN SMITH", "2")).substr(0, 488);
  EXPECT_EQ(phone_found({user("MARY JONES", "1")}, "JOHN SMITH", partial), "none");
  EXPECT_EQ(phone_found({user("JOHN SMITH", "1")}, "JOHN SMITH", partial), "1");
  // A partial record alone is no record.
  EXPECT_EQ(phone_found({}, "JOHN SMITH", partial), "none");
}

TEST(FindUserDetails, ScansPastTheFirstBlocks) {
  // Reads go in blocks of many records; matches right at, and well past, the
  // block edges must be found.
  for (const std::size_t position : {127u, 128u, 129u, 255u, 256u, 300u}) {
    std::vector<UserRecordFields> records(position + 5, user("SOMEONE ELSE"));
    records[position] = user("JOHN SMITH", std::to_string(position));
    EXPECT_EQ(phone_found(records, "JOHN SMITH"), std::to_string(position)) << position;
  }
  std::vector<UserRecordFields> none(300, user("SOMEONE ELSE"));
  EXPECT_EQ(phone_found(none, "JOHN SMITH"), "none");
}

TEST(FindUserDetails, ARecordReadComingBackShortStopsTheLookup) {
  // The lookup runs in a helper under the fault injector, whose k-th pread
  // finds the end of the file (returns 0) although the file holds more. 600
  // records are two blocks of reads; the caller is in the first or the
  // second. A block read short must stop the lookup ("Input past end of
  // file"), never make the caller "not found"; a block never read changes
  // nothing.
  struct Case {
    const char* what;
    std::size_t position;  // the caller's record, from 0; past the file: none
    const char* fault;     // "" for none
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"second block, no fault", 550, "", 0, "550\n", ""},
      {"no such caller, no fault", 600, "", 0, "not found\n", ""},
      {"second block, the first read short", 550, "pread:1:EOF", 2, "", "stop: Input past end of file\n"},
      {"second block, the second read short", 550, "pread:2:EOF", 2, "", "stop: Input past end of file\n"},
      {"no such caller, the second read short", 600, "pread:2:EOF", 2, "", "stop: Input past end of file\n"},
      {"first block, the second read never made", 10, "pread:2:EOF", 0, "10\n", ""},
  };
  for (const Case& c : cases) {
    ScratchDir board;
    std::vector<UserRecordFields> records(600, user("SOMEONE ELSE"));
    if (c.position < records.size()) records[c.position] = user("JOHN SMITH", std::to_string(c.position));
    support::write_user_file(board / "_user.ctl", records);
    std::map<std::string, std::string> env{{"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (*c.fault) {
      env["LD_PRELOAD"] = TELWARD_FAULT_INJECTOR;
      env["TELWARD_FAULT"] = c.fault;
    }
    const support::ProcessResult run = support::run_process(TELWARD_USER_LOOKUP, env, 30, {board.path, "JOHN SMITH"});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST(FindUserDetails, AMissingFileGivesNoMatchAndIsNotCreated) {
  ScratchDir board;
  CallerRecord caller;
  caller.name = "JOHN SMITH";
  caller.phone = "none";
  find_user_details(board.path, caller);
  EXPECT_EQ(caller.phone, "none");
  EXPECT_FALSE(support::path_exists(board / "_user.ctl"));
}

TEST(FindUserDetails, SaysWhatItMet) {
  ScratchDir board;
  support::write_user_file(board / "_user.ctl", {user("MARY JONES"), user("JOHN SMITH")}, "tail");
  CallerRecord caller;
  caller.name = "JOHN SMITH";
  UserLookup lookup = find_user_details(board.path, caller);
  EXPECT_TRUE(lookup.file_found);
  EXPECT_EQ(lookup.file_size, 2 * user_record_size + 4);
  EXPECT_EQ(lookup.matched_record, 2u);
  caller.name = "NO BODY";
  EXPECT_EQ(find_user_details(board.path, caller).matched_record, 0u);
  ScratchDir empty;
  EXPECT_FALSE(find_user_details(empty.path, caller).file_found);
}

TEST(TakeUserDetails, HandsTheTextFieldsOverWithAllTheirBytes) {
  UserRecordFields fields;
  fields.name = "JOHN SMITH";
  fields.first_on_date = "19940521";
  fields.first_on_time = "10:30";
  fields.address_line1 = "  12 High Street " + std::string(14, ' ');
  fields.address_line2 = "SYDNEY";
  fields.phone = "(02) 555-1234";
  fields.birthday = "19601231";
  fields.filler = '\xFF';  // any byte outside a field would show up

  const std::string bytes = support::encode_user_record(fields);
  ASSERT_EQ(bytes.size(), user_record_size);
  std::uint8_t record[user_record_size];
  std::memcpy(record, bytes.data(), user_record_size);
  CallerRecord caller;
  caller.name = "JOHN SMITH";
  take_user_details(record, caller);

  EXPECT_EQ(caller.name, "JOHN SMITH");
  EXPECT_EQ(caller.first_on_date, "19940521\0"s);
  EXPECT_EQ(caller.first_on_time, "10:30\0"s);
  EXPECT_EQ(caller.address_line1, "  12 High Street " + std::string(14, ' '));
  EXPECT_EQ(caller.address_line2, "SYDNEY" + std::string(25, '\0'));
  EXPECT_EQ(caller.phone, "(02) 555-1234" + std::string(8, '\0'));
  EXPECT_EQ(caller.birthday, "19601231\0"s);
}

TEST(TakeUserDetails, WritesTheCountersAsTheBoardsNumberText) {
  // Two different values in each record, so that swapped offsets show.
  const struct {
    std::int32_t caller_number;
    std::string caller_text;
    std::int32_t max_calls;
    std::string max_text;
  } cases[] = {
      {0, " 0", 123, " 123"},
      {-7, "-7", 0, " 0"},
      {256, " 256", -1, "-1"},  // more than one byte
      {INT32_MAX, " 2147483647", INT32_MIN, "-2147483648"},
      {INT32_MIN, "-2147483648", 16777216, " 16777216"},
  };
  for (const auto& c : cases) {
    UserRecordFields fields;
    fields.caller_number = c.caller_number;
    fields.max_calls = c.max_calls;
    fields.filler = '\xFF';
    const std::string bytes = support::encode_user_record(fields);
    std::uint8_t record[user_record_size];
    std::memcpy(record, bytes.data(), user_record_size);
    CallerRecord caller;
    take_user_details(record, caller);
    EXPECT_EQ(caller.caller_number, c.caller_text);
    EXPECT_EQ(caller.max_calls, c.max_text);
  }
}

}  // namespace
}  // namespace telward
