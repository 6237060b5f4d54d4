// The list check: every line through the run's own match rule.
#include "check/list_check.h"

#include <algorithm>
#include <functional>

#include "platform/files.h"
#include "common/text.h"
#include "screening/screening.h"

namespace telward {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes a sysop writes in a number, written the usual ways.
bool is_number_byte(char c) {
  return is_digit(c) || c == '+' || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/';
}
bool is_comment_mark(char c) { return c == ';' || c == '#' || c == '!' || c == '*' || c == '\''; }

// "025551234 spammer", "025551234;spammer": a number, then text that begins
// with a comment mark or follows a blank. Gives the number part.
std::optional<std::string_view> number_before_comment(std::string_view trimmed) {
  std::size_t end = 0;
  while (end < trimmed.size() && is_number_byte(trimmed[end])) ++end;
  if (end == trimmed.size() || end == 0) return std::nullopt;
  const std::string_view head = trimmed.substr(0, end);
  if (!is_comment_mark(trimmed[end]) && head.back() != ' ') return std::nullopt;
  if (normalise_phone(head).empty()) return std::nullopt;
  return head;
}

void read_line_endings(std::string_view dos_path, LineEndings& endings) {
  std::optional<RecordFile> opened = open_records_shared(dos_path);
  if (!opened) return;
  std::vector<std::uint8_t> block(64 * 1024);
  std::uint64_t offset = 0;
  bool after_cr = false;
  std::uint8_t last = '\n';
  bool any = false;
  for (;;) {
    const std::size_t got = read_at(*opened, offset, block);
    if (got == 0) break;
    any = true;
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint8_t byte = block[i];
      if (byte == '\n') {
        if (after_cr) {
          --endings.cr;
          ++endings.cr_lf;
        } else {
          ++endings.lf;
        }
      } else if (byte == '\r') {
        ++endings.cr;
      }
      after_cr = byte == '\r';
    }
    last = block[got - 1];
    offset += got;
  }
  endings.last_line_unended = any && last != '\n' && last != '\r';
  close_records(*opened);
}

// A line that matches the same number as an earlier one, found after the
// whole list is read: the numbers sit in one store, sorted by hash.
struct NumberSeen {
  std::size_t hash;
  std::uint64_t line;
  std::uint64_t offset;
  std::uint32_t length;
  std::uint32_t trailing_blanks;  // after the number on the line as read
};

}  // namespace

ListLineLook look_at_list_line(std::string_view line) {
  ListLineLook look;
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.empty()) {
    look.blank = true;
    look.can_match = true;
    return look;
  }
  // The only number the line can match is its first n bytes, n being its
  // length without blanks at either end; it matches when that holds no
  // byte a normalised number never holds.
  const std::string_view candidate = line.substr(0, trimmed.size());
  if (candidate.find_first_of(phone_strip_set) == std::string_view::npos && line_matches(line, candidate)) {
    look.can_match = true;
    look.number = candidate;
    for (const char c : candidate)
      if (!is_digit(c) && c != '+' && look.unusual_bytes.find(c) == std::string::npos) look.unusual_bytes += c;
    return look;
  }
  const std::optional<std::string_view> head = number_before_comment(trimmed);
  const std::string_view number_part = head ? trim_blanks(*head) : trimmed;
  if (line.find('\0') != std::string_view::npos) look.reasons.emplace_back("a NUL byte");
  if (line.front() == ' ') look.reasons.emplace_back("a leading blank");
  if (head) look.reasons.emplace_back("what looks like a comment after the number");
  if (number_part.find(' ') != std::string_view::npos) look.reasons.emplace_back("a blank inside it");
  std::vector<std::string> marks;
  for (const char mark : {'(', ')', '-'})
    if (number_part.find(mark) != std::string_view::npos) marks.push_back(std::string("\"") + mark + "\"");
  if (!marks.empty()) {
    std::string text = marks.front();
    for (std::size_t i = 1; i < marks.size(); ++i) text += (i + 1 == marks.size() ? " and " : ", ") + marks[i];
    look.reasons.push_back(text + " inside it");
  }
  const std::string form = normalise_phone(number_part);
  if (!form.empty()) look.form = form;
  return look;
}

ListCheck check_list(std::string_view dos_path) {
  ListCheck check;
  std::string numbers;  // every matchable number, one after the other
  std::vector<NumberSeen> seen;
  LineReader reader(dos_path);
  LineView view;
  while (reader.read(view)) {
    const std::string_view line = view.text();
    const std::uint64_t number = ++check.lines;
    ListLineLook look = look_at_list_line(line);
    if (look.blank) {
      ++check.can_match;
      check.findings.push_back({number, ListFindingKind::blank, std::string(line), {}, {}, 0, {}});
    } else if (look.can_match) {
      ++check.can_match;
      seen.push_back({std::hash<std::string_view>{}(look.number), number, numbers.size(),
                      static_cast<std::uint32_t>(look.number.size()),
                      static_cast<std::uint32_t>(line.size() - look.number.size())});
      numbers += look.number;
      if (!look.unusual_bytes.empty())
        check.findings.push_back({number, ListFindingKind::unusual_bytes, std::string(line), {}, {}, 0,
                                  std::move(look.unusual_bytes)});
    } else {
      check.findings.push_back({number, ListFindingKind::never_matches, std::string(line), std::move(look.reasons),
                                std::move(look.form), 0, {}});
    }
  }
  reader.close();
  read_line_endings(dos_path, check.endings);

  std::sort(seen.begin(), seen.end(), [](const NumberSeen& a, const NumberSeen& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
  });
  const auto text_of = [&](const NumberSeen& entry) {
    return std::string_view(numbers).substr(entry.offset, entry.length);
  };
  std::vector<ListFinding> repeats;
  for (std::size_t first = 0; first < seen.size();) {
    std::size_t end = first + 1;
    while (end < seen.size() && seen[end].hash == seen[first].hash) ++end;
    // Within one hash, each line repeats the earliest line of equal text.
    for (std::size_t i = first + 1; i < end; ++i)
      for (std::size_t j = first; j < i; ++j)
        if (text_of(seen[j]) == text_of(seen[i])) {
          repeats.push_back({seen[i].line, ListFindingKind::repeats,
                             std::string(text_of(seen[i])) + std::string(seen[i].trailing_blanks, ' '), {}, {},
                             seen[j].line, {}});
          break;
        }
    first = end;
  }
  if (!repeats.empty()) {
    check.findings.insert(check.findings.end(), repeats.begin(), repeats.end());
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const ListFinding& a, const ListFinding& b) { return a.line < b.line; });
  }
  return check;
}

std::uint64_t list_mistakes(const ListCheck& check) {
  return static_cast<std::uint64_t>(std::count_if(check.findings.begin(), check.findings.end(), [](const ListFinding& f) {
    return f.kind != ListFindingKind::unusual_bytes;
  }));
}

void normalised_list(std::string_view dos_path, const std::function<void(std::string_view line)>& out) {
  LineReader reader(dos_path);
  LineView view;
  std::string written;
  while (reader.read(view)) {
    const std::string_view line = view.text();
    const ListLineLook look = look_at_list_line(line);
    written.assign(!look.can_match && look.form ? std::string_view(*look.form) : line);
    written += "\r\n";
    out(written);
  }
  reader.close();
}

}  // namespace telward
