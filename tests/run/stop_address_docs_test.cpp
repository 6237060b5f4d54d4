// The stop addresses as the sysop reads them: the README's table and the
// manual page's list name every step and every operation the run can stop
// with, by the code it prints, and no other; and the enumerations in the
// headers are the ones the program is built with.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "pc/failure.h"
#include "run/run_program.h"
#include "support/file_bytes.h"

namespace telward {
namespace {

using support::read_file;
using Codes = std::map<int, std::string>;  // code -> what the document calls it

// Every enumerator, by its compiled value, with the words of its comment
// that the documents use.
const Codes& built_steps() {
  static const Codes steps = {
      {static_cast<int>(RunStep::today), "today's date"},
      {static_cast<int>(RunStep::board_configuration), "board configuration"},
      {static_cast<int>(RunStep::preparations), "preparations"},
      {static_cast<int>(RunStep::clear_console), "clearing the console"},
      {static_cast<int>(RunStep::current_caller), "current caller"},
      {static_cast<int>(RunStep::main_screen), "main screen"},
      {static_cast<int>(RunStep::caller_details), "caller's details"},
      {static_cast<int>(RunStep::clean_details), "cleaning the details"},
      {static_cast<int>(RunStep::log_header), "incident log header"},
      {static_cast<int>(RunStep::screening), "screening"},
      {static_cast<int>(RunStep::posting), "posting to the sysop"},
      {static_cast<int>(RunStep::end_of_run), "end of the run"},
      {static_cast<int>(RunStep::pass_flag), "the pass flag"},
  };
  return steps;
}

const Codes& built_operations() {
  static const Codes operations = {
      {static_cast<int>(Operation::open_read), "open a file for reading"},
      {static_cast<int>(Operation::read_text), "read a text line"},
      {static_cast<int>(Operation::open_append), "open a text file for appending"},
      {static_cast<int>(Operation::write_text), "write to a text file"},
      {static_cast<int>(Operation::close_file), "close a file"},
      {static_cast<int>(Operation::open_records), "open a record file"},
      {static_cast<int>(Operation::read_record), "read a record"},
      {static_cast<int>(Operation::write_record), "write a record"},
      {static_cast<int>(Operation::lock_records), "wait for a lock"},
      {static_cast<int>(Operation::delete_file), "delete a file"},
      {static_cast<int>(Operation::split_text), "take a text apart"},
      {static_cast<int>(Operation::number_record), "choose a message number"},
      {static_cast<int>(Operation::memory), "a memory request"},
      {static_cast<int>(Operation::find_setting), "find a value gt.cnf must hold"},
      {static_cast<int>(Operation::start_timer), "start the timer"},
      {static_cast<int>(Operation::host_service), "any other request to the system"},
  };
  return operations;
}

// A document's name for a code, as the two documents share it: what stands
// in parentheses, the marks of code and emphasis, and runs of blanks left
// out.
std::string plain(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\([^)]*\))"), "");
  text = std::regex_replace(text, std::regex(R"([`*])"), "");
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The values of the enumeration `name` as its header declares them
// ("name = 0x000D,"), so that an enumerator added there and nowhere else
// shows here.
std::map<int, std::string> declared(const std::string& header, const std::string& name) {
  const std::string source = read_file(std::string(TELWARD_SOURCE_DIR) + "/" + header);
  const auto start = source.find("enum class " + name);
  const auto end = source.find("};", start);
  std::map<int, std::string> values;
  if (start == std::string::npos || end == std::string::npos) return values;
  const std::string body = source.substr(start, end - start);
  const std::regex enumerator(R"((\w+) = 0x([0-9A-Fa-f]+),)");
  for (std::sregex_iterator it(body.begin(), body.end(), enumerator), done; it != done; ++it)
    values[std::stoi((*it)[2].str(), nullptr, 16)] = (*it)[1].str();
  return values;
}

template <typename Map>
std::map<int, int> keys_of(const Map& map) {
  std::map<int, int> keys;
  for (const auto& [key, value] : map) keys[key] = 1;
  return keys;
}

// The README's table of stop addresses, found by its heading row (a
// column "step", then one "operation", wherever the section stands): code,
// name, code, name on each row.
std::pair<Codes, Codes> readme_table() {
  const std::string readme = read_file(std::string(TELWARD_SOURCE_DIR) + "/README.md");
  Codes steps, operations;
  std::smatch heading;
  if (!std::regex_search(readme, heading, std::regex(R"((^|\n)\| *[Ss]tep *\|[^\n]*\| *[Oo]peration *\|)")))
    return {steps, operations};
  const auto head = static_cast<std::size_t>(heading.position(0)) + heading[1].length();
  const std::regex row(R"(^\|\s*([0-9A-F]{4})?\s*\|([^|]*)\|\s*([0-9A-F]{4})?\s*\|([^|]*)\|$)");
  std::size_t at = readme.find('\n', head) + 1;
  at = readme.find('\n', at) + 1;  // the row of dashes
  for (;;) {
    const auto line_end = readme.find('\n', at);
    const std::string line = readme.substr(at, line_end - at);
    std::smatch cells;
    if (!std::regex_match(line, cells, row)) break;
    if (cells[1].matched) steps[std::stoi(cells[1].str(), nullptr, 16)] = plain(cells[2].str());
    if (cells[3].matched) operations[std::stoi(cells[3].str(), nullptr, 16)] = plain(cells[4].str());
    if (line_end == std::string::npos) break;
    at = line_end + 1;
  }
  return {steps, operations};
}

// The manual page's list: "Steps: 0000 ..., 0001 ... Operations: 0001 ...".
std::pair<Codes, Codes> manual_lists() {
  const std::string manual = read_file(std::string(TELWARD_SOURCE_DIR) + "/man/telward.1.scd");
  Codes steps, operations;
  const auto start = manual.find("Steps:");
  const auto middle = manual.find("Operations:", start);
  const auto end = manual.find("\n\n", middle);
  if (start == std::string::npos || middle == std::string::npos) return {steps, operations};
  // Each entry: a code, then its name up to the comma or the full stop that
  // ends it (a comma inside parentheses belongs to the name).
  const std::regex entry(R"(([0-9A-F]{4})\s+((?:[^,.(]|\([^)]*\)|\.[a-z])+))");
  const auto read = [&](std::string text, Codes& codes) {
    for (std::sregex_iterator it(text.begin(), text.end(), entry), done; it != done; ++it)
      codes[std::stoi((*it)[1].str(), nullptr, 16)] = plain((*it)[2].str());
  };
  read(manual.substr(start + 6, middle - start - 6), steps);
  read(manual.substr(middle + 11, end - middle - 11), operations);
  return {steps, operations};
}

TEST(StopAddresses, TheBuiltEnumerationsAreTheDeclaredOnes) {
  EXPECT_EQ(keys_of(declared("src/run/run_program.h", "RunStep")), keys_of(built_steps()));
  std::map<int, std::string> operations = declared("src/pc/failure.h", "Operation");
  EXPECT_EQ(operations[0], "none");
  operations.erase(0);
  EXPECT_EQ(keys_of(operations), keys_of(built_operations()));
}

TEST(StopAddresses, TheReadmeAndTheManualNameEveryCodeAndNoOther) {
  // Step 0000 is the console's set-up, before the first step: the manual
  // lists it, the README says so below its table.
  Codes steps_with_setup = built_steps();
  steps_with_setup[0] = "the console's set-up";
  const auto [readme_steps, readme_operations] = readme_table();
  EXPECT_EQ(readme_steps, built_steps()) << "the README's steps";
  EXPECT_EQ(readme_operations, built_operations()) << "the README's operations";
  const auto [manual_steps, manual_operations] = manual_lists();
  EXPECT_EQ(manual_steps, steps_with_setup) << "the manual's steps";
  EXPECT_EQ(manual_operations, built_operations()) << "the manual's operations";
}

}  // namespace
}  // namespace telward
