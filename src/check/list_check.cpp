// The list check: every line through the run's own match rule.
#include "check/list_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <span>

#include "host/files.h"
#include "host/line_scan.h"
#include "text/text.h"
#include "screening/screening.h"

namespace telward {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes a sysop writes in a number, written the usual ways.
bool is_number_byte(char c) {
  return is_digit(c) || c == '+' || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/';
}
// A control byte (a tab among them): no caller's number as written holds one.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }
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

// The line endings counted as the reader finds them (line_scan.h's rule),
// across a chunk's and a block's edge too.
void read_line_endings(std::string_view dos_path, LineEndings& endings) {
  std::optional<RecordFile> opened = RecordFile::open_shared(dos_path);
  if (!opened) return;
  constexpr std::size_t block_size = 64 * 1024;
  std::vector<std::uint8_t> block(block_size + line_scan::chunk_size);
  std::uint64_t offset = 0;
  std::uint64_t after_cr = 0;
  line_scan::EndingCounts counts;
  std::uint8_t last = '\n';
  bool any = false;
  for (;;) {
    const std::size_t got = opened->read_at(offset, std::span(block).first(block_size));
    if (got == 0) break;
    any = true;
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), std::uint8_t{0});
    const char* const bytes = reinterpret_cast<const char*>(block.data());
    for (std::size_t at = 0; at < got; at += line_scan::chunk_size)
      after_cr = line_scan::count_endings(bytes + at, after_cr, counts);
    last = block[got - 1];
    offset += got;
  }
  endings.cr_lf += counts.cr_lf;
  endings.cr += counts.cr;
  endings.lf += counts.lf;
  endings.last_line_unended = any && last != '\n' && last != '\r';
  opened->close();
}

// A number that can match, as one 64-bit key: four bits a byte, the digits
// 1 to 10 and "+" 11, so that the key of a number of up to 16 such bytes is
// that number alone (no code is 0, so its length is in the key too). Other
// numbers (letters, or longer) have no key.
std::optional<std::uint64_t> number_key(std::string_view number) {
  if (number.empty() || number.size() > 16) return std::nullopt;
  std::uint64_t key = 0;
  for (const char c : number) {
    std::uint64_t code;
    if (is_digit(c)) code = static_cast<std::uint64_t>(c - '0' + 1);
    else if (c == '+') code = 11;
    else return std::nullopt;
    key = key << 4 | code;
  }
  return key;
}

// The key of the number a list line can match, taken from the line alone:
// a line of digits and "+" followed by blanks only can match, and its
// number is the line without the blanks.
std::optional<std::uint64_t> line_key(const LineView& line) {
  if (!line.rest_blank()) return std::nullopt;
  std::string_view text = line.text();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return number_key(text);
}

// Sorts the keys in place, a byte at a time from the highest byte in which
// they differ: each key moved straight into its byte's bucket (no second
// array, so the check's memory stays the keys'), then each bucket by the
// next byte; a small bucket by std::sort.
void sort_keys(std::span<std::uint64_t> keys, int shift) {
  if (keys.size() < 256 || shift < 0) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  const auto digit = [shift](std::uint64_t key) { return static_cast<std::size_t>((key >> shift) & 0xFF); };
  std::array<std::size_t, 257> bounds{};
  for (const std::uint64_t key : keys) ++bounds[digit(key) + 1];
  for (std::size_t b = 1; b <= 256; ++b) bounds[b] += bounds[b - 1];
  std::array<std::size_t, 256> next;
  std::copy(bounds.begin(), bounds.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < bounds[b + 1]) {
      std::uint64_t key = keys[next[b]];
      for (std::size_t d = digit(key); d != b; d = digit(key)) std::swap(key, keys[next[d]++]);
      keys[next[b]++] = key;
    }
  }
  for (std::size_t b = 0; b < 256; ++b)
    sort_keys(keys.subspan(bounds[b], bounds[b + 1] - bounds[b]), shift - 8);
}

void sort_keys(std::vector<std::uint64_t>& keys) {
  std::uint64_t any = 0;
  for (const std::uint64_t key : keys) any |= key;
  if (any != 0) sort_keys(keys, (63 - std::countl_zero(any)) / 8 * 8);
}

// A number without a key, and its line as read.
struct NumberSeen {
  std::string number;
  std::uint64_t line;
  std::string text;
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
  const bool control = std::any_of(line.begin(), line.end(), is_control);
  if (!control && candidate.find_first_of(phone_strip_set) == std::string_view::npos &&
      line_matches(line, candidate)) {
    look.can_match = true;
    look.number = candidate;
    for (const char c : candidate)
      if (!is_digit(c) && c != '+' && look.unusual_bytes.find(c) == std::string::npos) look.unusual_bytes += c;
    return look;
  }
  // The form is found in the line with every control byte read as a blank
  // (a tab after the number parts it from a comment as a blank does).
  std::string spaced(line);
  std::replace_if(spaced.begin(), spaced.end(), is_control, ' ');
  const std::string_view spaced_trimmed = trim_blanks(spaced);
  const std::optional<std::string_view> head = number_before_comment(spaced_trimmed);
  const std::string_view spaced_part = head ? trim_blanks(*head) : spaced_trimmed;
  // The number part as the line holds it, for what is said of its bytes.
  const std::size_t part_offset = spaced_part.empty() ? 0 : static_cast<std::size_t>(spaced_part.data() - spaced.data());
  const std::string_view number_part = line.substr(part_offset, spaced_part.size());
  if (line.find('\0') != std::string_view::npos) look.reasons.emplace_back("a NUL byte");
  if (line.find('\t') != std::string_view::npos) look.reasons.emplace_back("a tab");
  if (std::any_of(line.begin(), line.end(), [](char c) { return is_control(c) && c != '\0' && c != '\t'; }))
    look.reasons.emplace_back("a control byte");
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
  const std::string form = normalise_phone(spaced_part);
  if (!form.empty()) look.form = form;
  return look;
}

ListLineLook look_at_read_line(const LineView& view) {
  ListLineLook look = look_at_list_line(view.text());
  if ((look.can_match || look.blank) && !view.rest_blank()) {
    // The reader kept the line's start only; what it skipped decides.
    look = ListLineLook{};
    look.reasons.emplace_back("a byte other than a blank past its first " + std::to_string(LineView::kept_most) +
                              " bytes");
  }
  return look;
}

// The numbers are found again in two passes, so that the check's memory
// is eight bytes a line: the keys of every line's number, sorted and
// compared with their neighbours, give the numbers that stand on more than
// one line; only when there are such, a second reading finds their lines.
ListCheck check_list(std::string_view dos_path) {
  ListCheck check;
  std::vector<std::uint64_t> keys;
  std::vector<NumberSeen> unkeyed;
  LineReader reader(dos_path);
  LineView view;
  while (reader.read(view)) {
    const std::string_view line = view.text();
    const std::uint64_t number = ++check.lines;
    // The usual line, digits and blanks after them, needs no closer look.
    if (const std::optional<std::uint64_t> key = line_key(view)) {
      ++check.can_match;
      keys.push_back(*key);
      continue;
    }
    ListLineLook look = look_at_read_line(view);
    if (look.blank) {
      ++check.can_match;
      check.findings.push_back({number, ListFindingKind::blank, std::string(line), {}, {}, 0, {}});
    } else if (look.can_match) {
      ++check.can_match;
      if (const std::optional<std::uint64_t> key = number_key(look.number))
        keys.push_back(*key);
      else
        unkeyed.push_back({look.number, number, std::string(line)});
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

  std::vector<ListFinding> repeats;
  // The keys that stand more than once.
  sort_keys(keys);
  std::vector<std::uint64_t> repeated;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i] == keys[i - 1] && (repeated.empty() || repeated.back() != keys[i])) repeated.push_back(keys[i]);
  std::vector<std::uint64_t>().swap(keys);
  if (!repeated.empty()) {
    // Each line of such a number repeats the first line that holds it. The
    // repeated keys go into a table hashed by key (no key is 0, the mark of
    // a free slot), so that each line of the second reading is one or two
    // looks, not a search.
    const std::size_t slots = std::bit_ceil(repeated.size() * 2);
    std::vector<std::uint64_t> slot_key(slots, 0);
    std::vector<std::uint64_t> first_line(slots, 0);
    const auto slot_of = [&](std::uint64_t key) {
      std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);
      while (slot_key[slot] != 0 && slot_key[slot] != key) slot = (slot + 1) & (slots - 1);
      return slot;
    };
    for (const std::uint64_t key : repeated) slot_key[slot_of(key)] = key;
    std::vector<std::uint64_t>().swap(repeated);
    LineReader again(dos_path);
    std::uint64_t number = 0;
    again.for_each([&](const LineView& line) {
      ++number;
      const std::optional<std::uint64_t> key = line_key(line);
      if (!key) return;
      const std::size_t slot = slot_of(*key);
      if (slot_key[slot] != *key) return;
      if (first_line[slot] == 0)
        first_line[slot] = number;
      else
        repeats.push_back({number, ListFindingKind::repeats, std::string(line.text()), {}, {}, first_line[slot], {}});
    });
    again.close();
  }
  // The numbers without a key, few as they are, compared as texts.
  std::stable_sort(unkeyed.begin(), unkeyed.end(),
                   [](const NumberSeen& a, const NumberSeen& b) { return a.number < b.number; });
  for (std::size_t first = 0; first < unkeyed.size();) {
    std::size_t end = first + 1;
    for (; end < unkeyed.size() && unkeyed[end].number == unkeyed[first].number; ++end)
      repeats.push_back({unkeyed[end].line, ListFindingKind::repeats, unkeyed[end].text, {}, {}, unkeyed[first].line, {}});
    first = end;
  }
  if (!repeats.empty()) {
    check.findings.insert(check.findings.end(), repeats.begin(), repeats.end());
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const ListFinding& a, const ListFinding& b) { return a.line < b.line; });
  }
  return check;
}

std::uint64_t list_holes(const ListCheck& check) {
  const auto is_hole = [](const ListFinding& f) {
    return f.kind == ListFindingKind::never_matches || f.kind == ListFindingKind::blank;
  };
  return static_cast<std::uint64_t>(std::count_if(check.findings.begin(), check.findings.end(), is_hole));
}

std::uint64_t list_mistakes(const ListCheck& check) {
  return static_cast<std::uint64_t>(std::count_if(check.findings.begin(), check.findings.end(), [](const ListFinding& f) {
    return f.kind != ListFindingKind::unusual_bytes;
  }));
}

void normalised_list(std::string_view dos_path,
                     const std::function<void(std::string_view line, std::string_view ending)>& out) {
  // The list's own line ending: the one most of its lines have (CR LF when
  // none is more common); a last line without one stays without.
  LineEndings endings;
  read_line_endings(dos_path, endings);
  std::string_view ending = "\r\n";
  if (endings.lf > endings.cr_lf && endings.lf >= endings.cr) ending = "\n";
  else if (endings.cr > endings.cr_lf && endings.cr > endings.lf) ending = "\r";

  LineReader reader(dos_path);
  LineView view;
  // Each line is handed on once the next is read: only then is it known
  // whether it was the list's last.
  std::string held;
  bool holding = false;
  bool last_was_held = false;
  while (reader.read(view)) {
    const std::string_view line = view.text();
    const ListLineLook look = look_at_read_line(view);
    // A blank line is mended by its removal. A line the reader cut, whose
    // rest is not all blanks, has no form and cannot be written as it was
    // (the run holds its first kept_most bytes only); cut, it could match
    // where it never did: it goes too, and the list still bans what it did.
    const bool left_out = look.blank || (!look.can_match && !look.form && !view.rest_blank());
    last_was_held = !left_out;
    if (left_out) continue;
    if (holding) out(held, ending);
    held.assign(!look.can_match && look.form ? std::string_view(*look.form) : line);
    holding = true;
  }
  reader.close();
  if (holding) out(held, last_was_held && endings.last_line_unended ? std::string_view() : ending);
}

}  // namespace telward
