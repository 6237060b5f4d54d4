// Helpers of the reliability tests (see reliability_support.h).
#include "reliability_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "report/posting_protocol.h"
#include "support/ansi_decoder.h"
#include "support/fixtures.h"

namespace telward::support {

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body, unsigned workers) {
  workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(count)));
  std::atomic<std::size_t> next{0};
  std::exception_ptr first_error;
  std::mutex error_lock;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t index = next++; index < count; index = next++) {
        try {
          body(index);
        } catch (...) {
          std::lock_guard guard(error_lock);
          if (!first_error) first_error = std::current_exception();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (first_error) std::rethrow_exception(first_error);
}

// ---- Text files ---------------------------------------------------------

std::map<std::string, std::string> under_fault_injector(std::map<std::string, std::string> env,
                                                        const std::string& count_file, const std::string& fault,
                                                        const std::string& kill) {
  env["LD_PRELOAD"] = TELWARD_FAULT_INJECTOR;
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  env["TELWARD_FAULT_COUNT_FILE"] = count_file;
  if (!fault.empty()) env["TELWARD_FAULT"] = fault;
  if (!kill.empty()) env["TELWARD_KILL"] = kill;
  return env;
}

std::string mask_digits(std::string_view text) {
  std::string masked(text);
  for (char& c : masked)
    if (c >= '0' && c <= '9') c = '#';
  return masked;
}

bool masked_prefix(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  if (got.size() > expected.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (mask_digits(got[i]) != mask_digits(expected[i])) return false;
  return true;
}

bool masked_equal(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  return got.size() == expected.size() && masked_prefix(got, expected);
}

Appended appended_lines(const std::string& before, const std::string& after) {
  Appended result;
  if (after == before) return result;
  // Where appending begins: at the first end-of-file mark of the last 128
  // bytes, else at the end.
  std::size_t keep = before.size();
  const std::size_t tail = before.size() < 128 ? 0 : before.size() - 128;
  const std::size_t mark = before.find('\x1A', tail);
  if (mark != std::string::npos) keep = mark;
  if (after.size() < keep || after.compare(0, keep, before, 0, keep) != 0) {
    result.problem = "what was in the file before the run was changed";
    return result;
  }
  bool whole = true;
  result.lines = lines_of(std::string_view(after).substr(keep), "\r\n", whole);
  if (!whole) result.problem = "the file ends in a cut line";
  return result;
}

std::vector<std::string> without_intent_lines(const std::vector<std::string>& lines, std::string& problem) {
  std::vector<std::string> reports;
  for (const std::string& line : lines) {
    if (!is_protocol_line(line)) reports.push_back(line);
    else if (is_posting_intent_line(line) ? !parse_posting_intent(line) : !parse_owner_line(line))
      problem += "a cut protocol line: " + line + "; ";
  }
  return reports;
}

// ---- The stop line --------------------------------------------------------

const std::vector<std::string> listed_failure_texts = {
    "File not found",   "Path not found",         "Path/File access error", "Permission denied",
    "Too many files",   "Bad file name",          "Disk full",              "Disk not ready",
    "Disk-media error", "Device I/O error",       "Input past end of file", "Bad record number",
    "Illegal function call", "Out of string space", "Out of memory",
};

StopLine parse_stop_line(const std::string& standard_error) {
  static const std::regex stop_pattern(
      "\n([^\n]+) in module TELWARD  at address ([0-9A-F]{4}:[0-9A-F]{4})\n"
      "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) (while [^\n]+)\n");
  StopLine stop;
  std::smatch match;
  if (!std::regex_match(standard_error, match, stop_pattern)) return stop;
  stop.found = true;
  stop.text = match[1];
  stop.location = match[2];
  stop.time = match[3];
  stop.detail = match[4];
  return stop;
}

std::string without_posting_warnings(const std::string& standard_error, std::size_t& warnings) {
  static constexpr std::string_view warning = "telward: a banned caller's posting would stop ";
  std::string rest;
  warnings = 0;
  for (std::size_t start = 0; start < standard_error.size();) {
    std::size_t end = standard_error.find('\n', start);
    end = end == std::string::npos ? standard_error.size() : end + 1;
    const std::string_view line = std::string_view(standard_error).substr(start, end - start);
    if (line.starts_with(warning) && line.ends_with('\n')) ++warnings;
    else rest += line;
    start = end;
  }
  return rest;
}

// ---- The message base -----------------------------------------------------

namespace {

std::string text_file_of(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%05d.MES", (number + 9) / 10);
  return name;
}

bool is_start_line(const std::string& line) {
  return line.size() == 5 && line.compare(0, 4, "\x18SOM") == 0 && line[4] >= '0' && line[4] <= '9';
}

}  // namespace

MessageBase read_message_base(const std::string& message_dir) {
  MessageBase base;
  const auto fail = [&](const std::string& problem) {
    if (base.problem.empty()) base.problem = problem;
  };
  const std::string control = read_file(message_dir + "/MESSAGE.CTL");
  if (control.size() % message_header_size != 0)
    fail("MESSAGE.CTL holds " + std::to_string(control.size()) + " bytes, not whole records");
  base.headers = read_message_control(message_dir + "/MESSAGE.CTL");

  // The numbers of each text file, in record order.
  std::map<std::string, std::vector<int>> numbers_of_file;
  for (std::size_t i = 0; i < base.headers.size(); ++i) {
    const int number = base.headers[i].number;
    if (number < 1) fail("header " + std::to_string(i + 1) + " has number " + std::to_string(number));
    if (i > 0 && number != base.headers[i - 1].number + 1)
      fail("header " + std::to_string(i + 1) + " has number " + std::to_string(number) + " after " +
           std::to_string(base.headers[i - 1].number));
    if (number >= 1) numbers_of_file[text_file_of(number)].push_back(number);
  }

  std::set<std::string> files;
  const std::string texts = message_dir + "/GTMSGS";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(texts, ignored))
    files.insert(entry.path().filename().string());
  for (const auto& [name, numbers] : numbers_of_file)
    if (!files.count(name)) fail("no text file " + name + " for message " + std::to_string(numbers.front()));

  for (const std::string& name : files) {
    std::string text = read_file(texts + "/" + name);
    // An end-of-file mark an editor left behind, not yet written over.
    if (!text.empty() && text.back() == '\x1A') text.pop_back();
    bool whole = true;
    const std::vector<std::string> lines = lines_of(text, "\r\n", whole);
    if (!whole) fail(name + " ends in a cut line");
    const std::vector<int>& numbers = numbers_of_file[name];
    std::size_t next = 0;
    std::vector<std::string>* body = nullptr;
    for (const std::string& line : lines) {
      if (!is_start_line(line)) {
        if (body) body->push_back(line);
        continue;
      }
      if (next >= numbers.size()) {
        fail(name + " holds a start line " + line.substr(1) + " that no header has");
        body = nullptr;
        continue;
      }
      const int number = numbers[next++];
      if (line[4] != static_cast<char>('0' + (number - 1) % 10))
        fail(name + ": start line " + line.substr(1) + " where message " + std::to_string(number) + " begins");
      body = &base.bodies[number];
    }
    if (next < numbers.size()) fail(name + " lacks the start line of message " + std::to_string(numbers[next]));
  }
  return base;
}

// ---- The files of a tree --------------------------------------------------

std::map<std::string, std::string> snapshot_tree(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string relative = std::filesystem::relative(it->path(), root).string();
    if (it->is_symlink(ignored)) entries[relative] = "<link>";
    else if (it->is_directory(ignored)) entries[relative] = "<directory>";
    else if (it->is_regular_file(ignored)) entries[relative] = read_file(it->path().string());
    else entries[relative] = "<other>";
  }
  return entries;
}

std::vector<std::string> changed_paths(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    if (old == before.end() || old->second != bytes) changed.push_back(path);
  }
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) changed.push_back(path);
  std::sort(changed.begin(), changed.end());
  return changed;
}

// ---- The terminal stream --------------------------------------------------

namespace {

constexpr std::string_view enter_sequence = "\x1b[?1049h";
constexpr std::string_view leave_sequence = "\x1b[0m\x1b[?25h\x1b[?1049l";

}  // namespace

AnsiStream read_ansi_stream(std::string_view bytes, bool cut_before_leave) {
  AnsiStream stream;
  stream.entered = bytes.starts_with(enter_sequence);
  stream.ends_with_leave = bytes.ends_with(leave_sequence);
  DecodedTerminal terminal;
  terminal.allow_bell = true;
  std::string_view body = bytes;
  if (cut_before_leave && stream.ends_with_leave) {
    body.remove_suffix(leave_sequence.size());
    terminal.cut_at_end = true;
  }
  feed(terminal, body);
  stream.problems = std::move(terminal.errors);
  stream.bells = terminal.bells;
  stream.characters = static_cast<int>(terminal.drawn.size());
  stream.text = std::move(terminal.drawn);
  return stream;
}

}  // namespace telward::support
