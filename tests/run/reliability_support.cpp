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

#include "support/fixtures.h"

namespace telward::testing {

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

std::vector<std::string> crlf_lines(std::string_view text, bool& whole) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  whole = start == text.size();
  return lines;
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
  result.lines = crlf_lines(std::string_view(after).substr(keep), whole);
  if (!whole) result.problem = "the file ends in a cut line";
  return result;
}

// ---- The stop line --------------------------------------------------------

const std::vector<std::string> listed_failure_texts = {
    "File not found",   "Path not found",         "Path/File access error", "Permission denied",
    "Too many files",   "Bad file name",          "Disk full",              "Disk not ready",
    "Disk-media error", "Device I/O error",       "Input past end of file", "Bad record number",
    "Illegal function call", "Out of string space", "Out of memory",
};

StopLine parse_stop_line(const std::string& standard_error) {
  static const std::regex stop_pattern("\n([^\n]+) in module TELWARD  at address ([0-9A-F]{4}:[0-9A-F]{4})\n");
  StopLine stop;
  std::smatch match;
  if (!std::regex_match(standard_error, match, stop_pattern)) return stop;
  stop.found = true;
  stop.text = match[1];
  stop.location = match[2];
  return stop;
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
    const std::vector<std::string> lines = crlf_lines(text, whole);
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

std::string hex_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

bool only_digits_and_semicolons(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ';' || (c >= '0' && c <= '9'); });
}

std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers;
  int value = 0;
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(value);
      value = 0;
    } else {
      value = std::min(value * 10 + (c - '0'), 100000);
    }
  }
  numbers.push_back(value);
  return numbers;
}

// One CSI sequence: its parameter bytes and final byte.
void check_csi(AnsiStream& stream, std::string_view parameters, char final) {
  const std::string shown = "ESC [" + std::string(parameters) + final;
  if (!parameters.empty() && parameters[0] == '?') {
    const std::string_view mode = parameters.substr(1);
    if ((final != 'h' && final != 'l') || (mode != "25" && mode != "1049"))
      stream.problems.push_back("unexpected private sequence " + shown);
    return;
  }
  if (!only_digits_and_semicolons(parameters)) {
    stream.problems.push_back("unexpected parameters in " + shown);
    return;
  }
  if (final == 'm') {
    for (const int code : numbers_of(parameters)) {
      const bool known = code == 0 || code == 5 || code == 25 || (code >= 30 && code <= 37) ||
                         (code >= 40 && code <= 47) || (code >= 90 && code <= 97);
      if (!known) stream.problems.push_back("unexpected colour code in " + shown);
    }
  } else if (final == 'H') {
    const std::vector<int> place = parameters.empty() ? std::vector<int>{1, 1} : numbers_of(parameters);
    if (place.size() != 2 || place[0] < 1 || place[0] > 25 || place[1] < 1 || place[1] > 80)
      stream.problems.push_back("cursor move off the screen: " + shown);
  } else if (final == 'J') {
    if (parameters != "2") stream.problems.push_back("unexpected erase " + shown);
  } else {
    stream.problems.push_back("unexpected sequence " + shown);
  }
}

}  // namespace

AnsiStream read_ansi_stream(std::string_view bytes, bool cut_before_leave) {
  AnsiStream stream;
  stream.entered = bytes.starts_with(enter_sequence);
  stream.ends_with_leave = bytes.ends_with(leave_sequence);
  std::string_view body = bytes;
  bool tolerate_cut = false;
  if (cut_before_leave && stream.ends_with_leave) {
    body = bytes.substr(0, bytes.size() - leave_sequence.size());
    tolerate_cut = true;
  }
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(body[at]); };
  std::size_t i = 0;
  while (i < body.size()) {
    const unsigned char b = byte(i);
    if (b == 0x1B) {
      if (i + 1 >= body.size()) {
        if (!tolerate_cut) stream.problems.push_back("ESC at the end of the stream");
        break;
      }
      if (body[i + 1] != '[') {
        stream.problems.push_back("ESC followed by " + hex_byte(byte(i + 1)));
        i += 1;
        continue;
      }
      std::size_t end = i + 2;
      while (end < body.size() && byte(end) >= 0x30 && byte(end) <= 0x3F) ++end;
      if (end >= body.size()) {
        if (!tolerate_cut) stream.problems.push_back("unterminated sequence at the end of the stream");
        break;
      }
      if (byte(end) < 0x40 || byte(end) > 0x7E) {
        stream.problems.push_back("sequence broken by " + hex_byte(byte(end)));
        i = end;
        continue;
      }
      check_csi(stream, body.substr(i + 2, end - i - 2), body[end]);
      i = end + 1;
    } else if (b == 0x07) {
      ++stream.bells;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      stream.problems.push_back("control byte " + hex_byte(b) + " in the text");
      ++i;
    } else if (b < 0x80) {
      stream.text += static_cast<char32_t>(b);
      ++stream.characters;
      ++i;
    } else {
      const int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b <= 0xEF ? 3 : 0) : b >= 0xC2 ? 2 : 0;
      if (length == 0) {
        stream.problems.push_back("bad UTF-8 lead byte " + hex_byte(b));
        ++i;
        continue;
      }
      if (i + static_cast<std::size_t>(length) > body.size()) {
        if (!tolerate_cut) stream.problems.push_back("UTF-8 character cut at the end of the stream");
        break;
      }
      char32_t c = b & (0x7F >> length);
      bool good = true;
      for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        good = good && (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
      }
      if (!good) stream.problems.push_back("bad UTF-8 continuation after " + hex_byte(b));
      else if (c >= 0x80 && c < 0xA0) stream.problems.push_back("C1 control character in the text");
      stream.text += c;
      ++stream.characters;
      i += static_cast<std::size_t>(length);
    }
  }
  return stream;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace telward::testing
