// The whole-file readers' promises (see file_properties.h), each written from
// the file's layout and the reader's contract rather than from its code.
#include "file_properties.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "board/current_caller.h"
#include "board/user_control.h"
#include "check/commands.h"
#include "check/findings.h"
#include "check/list_check.h"
#include "host/files.h"
#include "host/line_scan.h"
#include "msgbase/message_base.h"
#include "parser_properties.h"
#include "pc/cp437.h"
#include "pc/failure.h"
#include "report/incident.h"
#include "run/settings.h"
#include "screening/screening.h"
#include "support/board_fixture.h"
#include "support/fixtures.h"
#include "support/message_records.h"
#include "support/user_records.h"
#include "text/caller_record.h"

namespace telward::support {
namespace {

// ---- The scratch folder and what it holds ---------------------------------

// One scratch folder for the process (a fuzzer runs millions of inputs);
// each check empties its own folder in it before every input.
const ScratchDir* made_scratch = nullptr;
const ScratchDir& scratch() {
  static const ScratchDir folder;
  made_scratch = &folder;
  return folder;
}

std::string fresh_folder(std::string_view name) {
  const std::string folder = scratch() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Every file under a folder with its bytes, every folder as one entry.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder) {
  Snapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string().substr(folder.size() + 1);
    files[name] = entry.is_directory() ? std::string("(folder)") : read_file(entry.path().string());
  }
  return files;
}

std::string changed_files(const Snapshot& before, const Snapshot& after) {
  std::string names;
  for (const auto& [name, bytes] : after)
    if (!before.contains(name) || before.at(name) != bytes) names += " " + name;
  for (const auto& [name, bytes] : before)
    if (!after.contains(name)) names += " " + name + " (gone)";
  return names;
}

// ---- Text files as the board's readers take them --------------------------

// A line ends at CR (an LF right after it is part of the ending) or at a
// lone LF; a last line without an ending is a line too.
struct TextLine {
  std::size_t offset = 0;
  std::string_view text;  // in the bytes the lines were found in
};
std::vector<TextLine> text_lines(std::string_view bytes) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.push_back({start, bytes.substr(start, end - start)});
    if (end < bytes.size() && bytes[end] == '\r') {
      ++end;
      if (end < bytes.size() && bytes[end] == '\n') ++end;
    } else if (end < bytes.size()) {
      ++end;  // a lone LF
    }
    start = end;
  }
  return lines;
}

// A line as the run's line reader hands it out: its first 32,767 bytes
// (the longest text the run holds), and whether the bytes past them, when
// there are any, were all blanks.
constexpr std::size_t reader_keeps = 32767;
struct ReadLine {
  std::string_view text;  // in the bytes the lines were found in
  bool cut = false;
  bool rest_blank = true;
};
std::vector<ReadLine> reader_lines(std::string_view bytes) {
  std::vector<ReadLine> lines;
  for (const TextLine& line : text_lines(bytes)) {
    ReadLine read{line.text};
    if (line.text.size() > reader_keeps) {
      read.cut = true;
      read.rest_blank = line.text.find_first_not_of(' ', reader_keeps) == std::string_view::npos;
      read.text = line.text.substr(0, reader_keeps);
    }
    lines.push_back(read);
  }
  return lines;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Shown text -----------------------------------------------------------

// Where a text that is to be shown on a terminal is not safe: the offset of
// the first byte that is a control (other than the line ends `allowed`), a
// C1 control, or not part of valid UTF-8; npos when it is safe.
std::size_t unsafe_byte(std::string_view text, std::string_view allowed = {}) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 || byte == 0x7F) && allowed.find(static_cast<char>(byte)) == std::string_view::npos) return i;
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte >= 0xC2 && byte <= 0xDF) length = 2, code = byte & 0x1F;
    else if (byte >= 0xE0 && byte <= 0xEF) length = 3, code = byte & 0x0F;
    else if (byte >= 0xF0 && byte <= 0xF4) length = 4, code = byte & 0x07;
    else return i;
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = code << 6 | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || (code >= 0x80 && code <= 0x9F)) return i;
    i += length;
  }
  return std::string_view::npos;
}

std::string unsafe_in_json(const nlohmann::json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (unsafe_byte(text) != std::string::npos) return where + " shows " + shown(text);
  } else if (value.is_structured()) {
    for (auto item = value.begin(); item != value.end(); ++item) {
      const std::string inner = value.is_object() ? where + "." + item.key() : where + "[]";
      if (value.is_object() && unsafe_byte(item.key()) != std::string::npos) return inner + " is an unsafe key";
      const std::string problem = unsafe_in_json(*item, inner);
      if (!problem.empty()) return problem;
    }
  }
  return {};
}

// Every text of the report, and both of its forms, safe on a terminal.
std::string unsafe_in_report(const CheckReport& report) {
  for (const Finding& finding : report.findings)
    for (const std::string* text : {&finding.item, &finding.detail, &finding.advice})
      if (unsafe_byte(*text) != std::string::npos) return "the finding shows " + shown(*text);
  for (const std::string& line : report.text)
    if (unsafe_byte(line) != std::string::npos) return "the report shows " + shown(line);
  const std::string checklist = render_text(report, false);
  if (const std::size_t at = unsafe_byte(checklist, "\n"); at != std::string::npos)
    return "the checklist shows " + shown(checklist.substr(at > 20 ? at - 20 : 0, 40));
  const std::string json = render_json(report, "0");
  if (const std::size_t at = unsafe_byte(json, "\n"); at != std::string::npos)
    return "the JSON document holds " + shown(json.substr(at > 20 ? at - 20 : 0, 40));
  try {
    return unsafe_in_json(nlohmann::json::parse(json), "json");
  } catch (const std::exception& error) {
    return std::string("the JSON document does not parse: ") + error.what();
  }
}

// Board bytes as shown: controls as \xHH, the rest as code page 437
// characters in UTF-8.
std::string expected_shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
      continue;
    }
    const char32_t code = cp437_code_point(byte);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

template <typename Read>
std::string failure_of(Read&& read, std::string_view what) {
  try {
    read();
  } catch (const Failure& failure) {
    return std::string(what) + " stopped with \"" + failure.text + "\"";
  } catch (const std::exception& error) {
    return std::string(what) + " threw " + error.what();
  }
  return {};
}

// The check `read` over the files in `folder`, as failure_of runs it: a
// problem too when it changed a file there, or when `report` then shows an
// unsafe byte.
template <typename Read>
std::string read_only_check(const std::string& folder, Read&& read, std::string_view what, const CheckReport& report) {
  const Snapshot before = snapshot(folder);
  if (std::string problem = failure_of(read, what); !problem.empty()) return problem;
  if (const std::string changed = changed_files(before, snapshot(folder)); !changed.empty())
    return std::string(what) + " changed" + changed;
  return unsafe_in_report(report);
}

std::uint64_t json_count(const nlohmann::json& value) {
  return value.is_number_unsigned() ? value.get<std::uint64_t>() : ~std::uint64_t{0};
}

}  // namespace

void remove_check_scratch() {
  if (made_scratch == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(made_scratch->path, ignored);
}

// ---- _user.ctl ----------------------------------------------------------------

std::string check_user_file(std::string_view file, std::string_view name) {
  const std::string board = fresh_folder("user_file");
  write_file(board + "/_user.ctl", file);
  const Snapshot before = snapshot(board);

  // Every detail holds a mark, so that a field handed over from no record shows.
  CallerRecord caller;
  caller.name = std::string(name);
  for (std::string* field : {&caller.first_on_date, &caller.first_on_time, &caller.address_line1,
                             &caller.address_line2, &caller.phone, &caller.caller_number, &caller.max_calls,
                             &caller.birthday})
    *field = "(as it was)";
  const CallerRecord unchanged = caller;
  std::optional<UserLookup> looked;
  if (std::string problem = failure_of([&] { looked = find_user_details(board, caller); }, "the lookup");
      !problem.empty())
    return problem + " for the name " + shown(name);
  const UserLookup lookup = *looked;
  if (const std::string changed = changed_files(before, snapshot(board)); !changed.empty())
    return "the lookup changed" + changed;

  std::uint64_t expected = 0;
  CallerRecord expected_caller = unchanged;
  for (std::uint64_t k = 0; (k + 1) * user_record_size <= file.size(); ++k) {
    const std::string_view record = file.substr(k * user_record_size, user_record_size);
    if (expected_user_match(record, name)) {
      expected = k + 1;
      expected_caller = expected_user_details(record, unchanged);
      break;
    }
  }
  if (!lookup.file_found || lookup.file_size != file.size())
    return "the lookup saw " + std::string(lookup.file_found ? "" : "no file, ") + std::to_string(lookup.file_size) +
           " bytes of " + std::to_string(file.size());
  if (lookup.matched_record != expected)
    return "the name " + shown(name) + " matched record " + std::to_string(lookup.matched_record) + ", not " +
           (expected == 0 ? std::string("none") : std::to_string(expected));
  if (const std::string field = differing_user_field(caller, expected_caller); !field.empty())
    return "after the lookup of " + shown(name) + ": " + field;
  return {};
}

// ---- MESSAGE.CTL, a message text file and TELWARD.DUP through the posting ---

namespace {

const std::vector<std::string> posted_report = {"report line one \xC4\xC4", "", "report line three"};
constexpr std::string_view posting_sender = "A CALLER";
constexpr std::string_view posting_sysop = "SUE SYSOP";
constexpr std::string_view intent_mark = "@TELWARD-POSTING";

std::int16_t int16_at(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                                              static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

// A text file as an append finds it: an end-of-file mark in its last 128
// bytes cut off with what follows.
std::string_view before_mark(std::string_view text) {
  const std::size_t mark = text.find('\x1A', text.size() > 128 ? text.size() - 128 : 0);
  return mark == std::string_view::npos ? text : text.substr(0, mark);
}

// The message text file as the posting leaves it before the new message: a
// killed posting's text is last in its file, so the text is cut back to the
// file's last start line (a line beginning with byte 24 and "SOM") when
// that is exactly the new number's; any other file is kept whole.
std::string kept_text(std::string_view text, int number) {
  const std::string_view open = before_mark(text);
  const std::vector<TextLine> lines = text_lines(open);
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].text.starts_with("\x18SOM"))
      return std::string(lines[i].text == start_line(number) ? open.substr(0, lines[i].offset) : open);
  return std::string(open);
}

// The sender as the header's field holds it: 31 bytes, cut, NUL padded.
std::string sender_field(std::string_view sender) {
  std::string field(sender.substr(0, 31));
  field.resize(31, '\0');
  return field;
}

// The protocol lines of TELWARD.DUP, read by their own parse here:
//   @TELWARD-OWNER id=I sender=HEX
//   @TELWARD-POSTING message=N bytes=B owner=I text=T length=L digest=D sender=HEX
// numbers in decimal without leading zeros (N 1 to 32767, I below 2^48, the
// rest fitting 64 bits; I at least 1 in an owner line), D 16 upper-case
// hexadecimal digits, HEX an even count of at most 62 of them.
struct Intent {
  int message = 0;
  std::uint64_t bytes = 0, owner = 0, text = 0, length = 0, digest = 0;
  std::string sender;
};

// Takes what the fields say off `line`, in that order.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : line_(line) {}
  bool key(std::string_view key) {
    if (!line_.starts_with(key)) return false;
    line_.remove_prefix(key.size());
    return true;
  }
  std::optional<std::uint64_t> number(std::string_view name, std::uint64_t highest) {
    if (!key(name)) return std::nullopt;
    std::size_t digits = 0;
    while (digits < line_.size() && is_digit(line_[digits])) ++digits;
    if (digits == 0 || (digits > 1 && line_[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const auto digit = static_cast<std::uint64_t>(line_[i] - '0');
      if (value > (highest - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    line_.remove_prefix(digits);
    return value;
  }
  // Hexadecimal digits, `count` of them or (0) the even rest, at most `most`.
  std::optional<std::string> hex(std::size_t count, std::size_t most) {
    static const std::string_view digits = "0123456789ABCDEF";
    const std::size_t size = count > 0 ? count : line_.size();
    if (size > line_.size() || size > most || (count == 0 && size % 2 != 0)) return std::nullopt;
    std::string nibbles;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t value = digits.find(line_[i]);
      if (value == std::string_view::npos) return std::nullopt;
      nibbles += static_cast<char>(value);
    }
    line_.remove_prefix(size);
    return nibbles;
  }
  bool at_end() const { return line_.empty(); }

 private:
  std::string_view line_;
};

std::optional<std::string> sender_of_hex(FieldReader& fields) {
  if (!fields.key(" sender=")) return std::nullopt;
  const std::optional<std::string> nibbles = fields.hex(0, 62);
  if (!nibbles) return std::nullopt;
  std::string sender;
  for (std::size_t i = 0; i < nibbles->size(); i += 2) sender += static_cast<char>((*nibbles)[i] * 16 + (*nibbles)[i + 1]);
  return sender;
}

constexpr std::uint64_t most_owner = (std::uint64_t{1} << 48) - 1;

std::optional<Intent> parsed_intent(std::string_view line) {
  FieldReader fields(line);
  Intent intent;
  if (!fields.key(intent_mark)) return std::nullopt;
  const auto message = fields.number(" message=", 32767);
  if (!message || *message == 0) return std::nullopt;
  const auto bytes = fields.number(" bytes=", UINT64_MAX);
  const auto owner = bytes ? fields.number(" owner=", most_owner) : std::nullopt;
  const auto text = owner ? fields.number(" text=", UINT64_MAX) : std::nullopt;
  const auto length = text ? fields.number(" length=", UINT64_MAX) : std::nullopt;
  if (!length || !fields.key(" digest=")) return std::nullopt;
  const std::optional<std::string> digest = fields.hex(16, 16);
  if (!digest) return std::nullopt;
  std::optional<std::string> sender = sender_of_hex(fields);
  if (!sender || !fields.at_end()) return std::nullopt;
  for (const char nibble : *digest) intent.digest = intent.digest << 4 | static_cast<std::uint64_t>(nibble);
  intent.message = static_cast<int>(*message);
  intent.bytes = *bytes;
  intent.owner = *owner;
  intent.text = *text;
  intent.length = *length;
  intent.sender = std::move(*sender);
  return intent;
}

struct Owner {
  std::uint64_t id = 0;
  std::string sender;
};
std::optional<Owner> parsed_owner(std::string_view line) {
  FieldReader fields(line);
  if (!fields.key("@TELWARD-OWNER")) return std::nullopt;
  const auto id = fields.number(" id=", most_owner);
  if (!id || *id == 0) return std::nullopt;
  std::optional<std::string> sender = sender_of_hex(fields);
  if (!sender || !fields.at_end()) return std::nullopt;
  return Owner{*id, std::move(*sender)};
}

std::string hex_of(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text += hex[static_cast<std::uint8_t>(c) >> 4];
    text += hex[static_cast<std::uint8_t>(c) & 15];
  }
  return text;
}

std::string intent_line(const Intent& intent) {
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llX", static_cast<unsigned long long>(intent.digest));
  return std::string(intent_mark) + " message=" + std::to_string(intent.message) + " bytes=" +
         std::to_string(intent.bytes) + " owner=" + std::to_string(intent.owner) + " text=" +
         std::to_string(intent.text) + " length=" + std::to_string(intent.length) + " digest=" + digest +
         " sender=" + hex_of(intent.sender.substr(0, 31));
}

// 64-bit FNV-1a, the digest of a message's text.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t value = 0xCBF29CE484222325ULL;
  for (const char c : bytes) value = (value ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ULL;
  return value;
}

std::string blanks_trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Whether the control file holds the header an intent announced: looked for
// from the last whole record back, up to a record of a lower number (numbers
// rise through the file); the header is that number with that sender field.
bool holds_header(std::string_view control, const Intent& intent) {
  for (std::size_t k = control.size() / message_header_size; k-- > 0;) {
    const std::string_view record = control.substr(k * message_header_size, message_header_size);
    const std::int16_t number = int16_at(record, 1);
    if (number == intent.message) return record.substr(3, 31) == sender_field(intent.sender);
    if (number < intent.message) return false;
  }
  return false;
}

// Whether `texts` (file name -> bytes) hold the text an intent announced.
bool holds_text(const std::map<std::string, std::string>& texts, const Intent& intent) {
  const auto found = texts.find(message_file_name(intent.message));
  if (found == texts.end()) return false;
  const std::string& text = found->second;
  return intent.text <= text.size() && intent.length <= text.size() - intent.text &&
         fnv1a(std::string_view(text).substr(intent.text, intent.length)) == intent.digest;
}

// One owner's report lines still to post (no run is alive here, so every
// owner's are posted), in the order of the owners' first lines.
struct Group {
  std::uint64_t owner = 0;
  std::string sender;
  std::vector<std::string> pending;
};

// Which owner each line is: an owner line's id for the lines after it, 0
// after a line that begins with the owner mark but is no owner line; other
// lines with the protocol mark leave it. An intent settles its
// owner's pending lines when it stands where it says, names the owner's
// sender, and its header and text are in the base.
std::vector<Group> groups_to_post(std::string_view report, std::string_view control,
                                  const std::map<std::string, std::string>& texts) {
  std::vector<Group> groups;
  std::uint64_t current = 0;
  std::string current_sender;
  bool unowned_named = false;
  const auto group_of = [&](std::uint64_t id) -> Group& {
    for (Group& group : groups)
      if (group.owner == id) return group;
    groups.push_back({id, id == 0 ? std::string("TELWARD") : blanks_trimmed(current_sender), {}});
    return groups.back();
  };
  for (const TextLine& line : text_lines(report)) {
    if (!line.text.starts_with("@TELWARD-")) {
      Group& group = group_of(current);
      group.pending.emplace_back(line.text);
      const std::string label = "  User      : ";
      if (current == 0 && !unowned_named && line.text.starts_with(label)) {
        const std::string name = blanks_trimmed(std::string_view(line.text).substr(label.size()));
        if (!name.empty()) {
          group.sender = name.substr(0, 31);
          unowned_named = true;
        }
      }
      continue;
    }
    if (line.text.starts_with("@TELWARD-OWNER")) {
      const std::optional<Owner> owner = parsed_owner(line.text);
      current = owner ? owner->id : 0;
      current_sender = owner ? owner->sender : std::string();
    }
    const std::optional<Intent> intent = parsed_intent(line.text);
    if (!intent || intent->bytes != line.offset) continue;
    for (Group& group : groups)
      if (group.owner == intent->owner && !group.pending.empty() &&
          group.sender.substr(0, 31) == intent->sender.substr(0, 31) && holds_header(control, *intent) &&
          holds_text(texts, *intent))
        group.pending.clear();
  }
  std::vector<Group> posted;
  for (Group& group : groups)
    if (!group.pending.empty()) posted.push_back(std::move(group));
  return posted;
}

}  // namespace

std::string check_posting(std::string_view control, std::string_view text, std::string_view report) {
  const std::string root = fresh_folder("posting");
  const std::string program = root + "/program", board = root + "/board", messages = root + "/msgs";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(board);
  std::filesystem::create_directories(messages + "/GTMSGS");
  write_file(board + "/SCHEDULE.BBS", dos_lines({"NET=123", "NODE=045"}));
  write_file(board + "/NODELIST.BBS", dos_lines({node_list_line("123/045 Sample Board BBS", std::string(posting_sysop))}));
  write_file(program + "/TELWARD.DUP", report);
  write_file(messages + "/MESSAGE.CTL", control);

  const std::uint64_t whole = control.size() / message_header_size;
  std::optional<int> first_number = 1;
  if (whole > 0) {
    const std::int16_t last = int16_at(control, (whole - 1) * message_header_size + 1);
    first_number = last < 0 || last == 32767 ? std::nullopt : std::optional<int>(last + 1);
  }
  const std::string text_name = message_file_name(first_number.value_or(1));
  write_file(messages + "/GTMSGS/" + text_name, text);
  const Snapshot before = snapshot(root);

  // What telward-check says the next run posts, read before it does: the
  // check and the run take one decision.
  ReportFileState predicted;
  try {
    predicted = look_at_report_file_state(program + "/TELWARD.DUP", messages);
  } catch (const Failure& failure) {
    return "the check's look at the report file stopped with " + failure.text;
  }

  const TimeSource clock = [] { return moment(1994, 3, 5, 9, 5, 30, 6); };
  std::vector<PostedMessage> posted;
  std::string stop;
  try {
    posted = post_sysop_messages(0, board, messages, program, clock);
  } catch (const Failure& failure) {
    stop = failure.text;
  } catch (const std::exception& error) {
    return std::string("the posting threw ") + error.what();
  }
  const Snapshot after = snapshot(root);
  const std::string last_number =
      whole == 0 ? std::string("no record")
                 : "last number " + std::to_string(int16_at(control, (whole - 1) * message_header_size + 1));

  if (!first_number) {
    if (stop != "Bad record number") return "the posting after " + last_number + " did not stop with Bad record number";
    if (const std::string changed = changed_files(before, after); !changed.empty())
      return "the posting that stopped changed" + changed;
    return {};
  }
  const std::string_view open_report = before_mark(report);
  const std::vector<Group> groups = groups_to_post(open_report, control, {{text_name, std::string(text)}});
  const ReportFileState::Sums sums = predicted.sums(0);
  std::uint64_t lines_to_post = 0;
  for (const Group& group : groups) lines_to_post += group.pending.size();
  if (sums.messages != groups.size() || sums.reports * report_line_count + sums.loose_lines != lines_to_post)
    return "the check predicts " + std::to_string(sums.messages) + " messages of " +
           std::to_string(sums.reports * report_line_count + sums.loose_lines) + " lines, the posting makes " +
           std::to_string(groups.size()) + " of " + std::to_string(lines_to_post);

  // The messages the model makes, until a number runs out.
  Snapshot expected = before;
  std::map<std::string, std::string> texts{{text_name, std::string(text)}};
  std::string report_after(open_report);
  std::string made_control(control.substr(0, whole * message_header_size));
  bool report_ended = open_report.empty() || open_report.back() == '\r' || open_report.back() == '\n';
  std::optional<int> number = first_number;
  std::size_t made = 0;
  for (const Group& group : groups) {
    if (!number) break;
    const std::string name = message_file_name(*number);
    std::string kept = kept_text(texts[name], *number);
    // The start line begins a line of its own: a last line of the text
    // file without its ending is ended first.
    if (!kept.empty() && kept.back() != '\r' && kept.back() != '\n') kept += "\r\n";
    const std::string message_text = dos_lines({start_line(*number)}) + dos_lines(group.pending);
    // The intent is a line of its own: a last report line without its
    // ending is ended first.
    if (!report_ended) report_after += "\r\n";
    report_ended = true;
    const Intent intent{*number,           report_after.size(), group.owner, kept.size(), message_text.size(),
                        fnv1a(message_text), group.sender};
    report_after += intent_line(intent) + "\r\n";
    texts[name] = kept + message_text;
    MessageHeader header;
    header.number = static_cast<std::int16_t>(*number);
    header.sender = group.sender;
    header.recipient = std::string(posting_sysop);
    header.date_text = " 3-05-94";
    header.time_text = " 9:05";
    header.weekday = 7;
    made_control += message_header_bytes(header);
    expected["msgs/GTMSGS/" + name] = texts[name];
    expected["msgs/MESSAGE.CTL"] = made_control;
    ++made;
    number = *number == 32767 ? std::nullopt : std::optional<int>(*number + 1);
  }
  // Opening the files for appending cuts an end-of-file mark off.
  expected["program/TELWARD.DUP"] = report_after;
  if (made < groups.size()) {
    if (stop != "Bad record number")
      return "the posting after " + last_number + " of " + std::to_string(groups.size()) +
             " messages did not stop with Bad record number after " + std::to_string(made);
  } else if (!stop.empty()) {
    return "the posting after " + last_number + " stopped with \"" + stop + "\"";
  } else if (posted.size() != groups.size()) {
    return "the posting after " + last_number + " made " + std::to_string(posted.size()) + " messages, not " +
           std::to_string(groups.size());
  }
  for (std::size_t i = 0; i < posted.size() && i < groups.size(); ++i) {
    if (posted[i].recipient != posting_sysop) return "the message went to " + shown(posted[i].recipient);
    if (posted[i].sender != groups[i].sender) return "a message came from " + shown(posted[i].sender);
  }
  if (after != expected) {
    std::string problem = "after " + last_number + ", with a text file of " + std::to_string(text.size()) +
                          " bytes and a report file of " + std::to_string(report.size()) + ", the posting left" +
                          changed_files(expected, after) + " otherwise";
    for (const auto& [name, bytes] : expected) {
      const std::string got = after.contains(name) ? after.at(name) : std::string();
      if (got != bytes)
        problem += "; " + name + " holds " + std::to_string(got.size()) + " bytes, not " +
                   std::to_string(bytes.size()) + ": " + shown(got);
    }
    return problem;
  }
  return {};
}

std::string check_message_base(std::string_view control, std::string_view text) {
  return check_posting(control, text, owner_line({7, std::string(posting_sender)}) + "\r\n" + dos_lines(posted_report));
}

std::string check_report_file(std::string_view control, std::string_view report) {
  return check_posting(control, dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"}), report);
}

// ---- TELWARD.LOG -----------------------------------------------------------------

namespace {

constexpr char rule = '\xC4';

bool all_rule(std::string_view text) {
  return !text.empty() && text.find_first_not_of(rule) == std::string_view::npos;
}

// " D At HH:MM:SS", D of any length (empty too).
bool date_line(std::string_view line) {
  if (line.size() < 13 || line[0] != ' ') return false;
  const std::string_view end = line.substr(line.size() - 12);
  return end.substr(0, 4) == " At " && is_digit(end[4]) && is_digit(end[5]) && end[6] == ':' && is_digit(end[7]) &&
         is_digit(end[8]) && end[9] == ':' && is_digit(end[10]) && is_digit(end[11]);
}

// Blank lines, rules and the log's header lines stand between entries.
bool between_entries(std::string_view line) {
  return line.empty() || (line[0] == ' ' && (all_rule(line.substr(1)) ||
                                             line.substr(1).starts_with("\xC4\xC4 TELWARD v")));
}

const char* const entry_labels[] = {" User      : ", " Address   : ", " First On  : ", " Caller No : ",
                                    " Max Calls : ", " Birthday  : ", " Phone No  : ", " BANNED No : "};

// Line k (1 to 10) after the date line of an entry whose date line is `head`.
bool entry_line_fits(int k, std::string_view line, std::string_view head) {
  if (k == 1) return line.size() == head.size() && line[0] == ' ' && all_rule(line.substr(1));
  if (k == 2) return line.empty();
  return line.starts_with(entry_labels[k - 3]);
}

struct LogModel {
  std::uint64_t entries = 0;
  struct Number {
    std::uint64_t hits = 0;
    std::vector<std::string> callers;  // distinct, in order of first appearance
  };
  std::map<std::string, Number> numbers;
  std::vector<std::uint64_t> damaged;
};

LogModel model_log(std::string_view log) {
  LogModel model;
  const std::vector<ReadLine> lines = reader_lines(log);
  bool in_stray_run = false;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i].text;
    if (date_line(line)) {
      in_stray_run = false;
      int k = 1;
      while (k <= 10 && i + k < lines.size() && entry_line_fits(k, lines[i + k].text, line)) ++k;
      if (k <= 10) {
        // Broken off: the line that did not fit is looked at afresh.
        model.damaged.push_back(i + 1);
        i += k;
        continue;
      }
      LogModel::Number& number = model.numbers[std::string(lines[i + 10].text.substr(13))];
      ++number.hits;
      const std::string name(lines[i + 3].text.substr(13));
      if (std::find(number.callers.begin(), number.callers.end(), name) == number.callers.end())
        number.callers.push_back(name);
      ++model.entries;
      i += 11;
      continue;
    }
    if (between_entries(line)) {
      in_stray_run = false;
    } else if (!in_stray_run) {
      model.damaged.push_back(i + 1);
      in_stray_run = true;
    }
    ++i;
  }
  return model;
}

}  // namespace

std::string check_incident_log(std::string_view log) {
  const std::string folder = fresh_folder("incident_log");
  write_file(folder + "/TELWARD.LOG", log);
  CheckReport report;
  if (const std::string problem = read_only_check(
          folder, [&] { report = summarise_log(folder + "\\TELWARD.LOG", std::nullopt); }, "the log summary", report);
      !problem.empty())
    return problem;

  const LogModel model = model_log(log);
  if (json_count(report.data["total"]) != model.entries)
    return "the summary counts " + report.data["total"].dump() + " incidents, not " + std::to_string(model.entries);
  if (report.data["damaged_lines"] != nlohmann::json(model.damaged))
    return "damaged lines " + report.data["damaged_lines"].dump() + ", not " + nlohmann::json(model.damaged).dump();
  std::map<std::string, const Finding*> shown_numbers;
  for (const Finding& finding : report.findings)
    if (finding.data.contains("number")) shown_numbers[finding.data["number"].get<std::string>()] = &finding;
  if (shown_numbers.size() != model.numbers.size())
    return "the summary names " + std::to_string(shown_numbers.size()) + " banned numbers, not " +
           std::to_string(model.numbers.size());
  for (const auto& [number, counted] : model.numbers) {
    const auto found = shown_numbers.find(expected_shown(number));
    if (found == shown_numbers.end()) return "the summary does not name the banned line " + shown(number);
    const nlohmann::json& data = found->second->data;
    if (json_count(data["hits"]) != counted.hits)
      return "the banned line " + shown(number) + " has " + data["hits"].dump() + " hits, not " +
             std::to_string(counted.hits);
    std::vector<std::string> callers;
    for (const std::string& name : counted.callers) callers.push_back(expected_shown(name));
    if (data["callers"] != nlohmann::json(callers))
      return "the callers of " + shown(number) + " are " + data["callers"].dump() + ", not " +
             nlohmann::json(callers).dump();
  }
  return {};
}

// ---- TELWARD.FON -----------------------------------------------------------------

namespace {

std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

// A caller's normalised number holds none of NUL, blank, "(", ")", "-".
bool normalised(std::string_view number) {
  return number.find_first_of(std::string_view("\0 ()-", 5)) == std::string_view::npos;
}

// The number a line can match: its first n bytes, n being its length
// without outer blanks, when they make a normalised number and the line
// holds no control byte (a tab or another control byte in a list line is a
// mistake of its own); a blank line matches the empty number (a finding too).
std::optional<std::string> matchable_number(std::string_view line) {
  const std::string_view number = line.substr(0, without_blanks(line).size());
  if (number.empty() || !normalised(number) || std::any_of(line.begin(), line.end(), is_control_byte))
    return std::nullopt;
  return std::string(number);
}

// What the list check is to say of one line, as the reader keeps it.
struct ExpectedLook {
  bool blank = false;
  std::optional<std::string> number;  // the number it can match
  // A line that can never match: why, and the form to write instead.
  std::vector<std::string> reasons;
  std::optional<std::string> form;
};

// A line that can never match is read with every control byte as a blank.
// Its number part is the whole of it without outer blanks, unless it begins
// with a number written the usual ways (digits, "+", blanks, brackets,
// dashes, "." and "/"), holding a byte a normalised number keeps, and goes
// on with a comment mark (; # ! * ') or after a blank: then the number part
// is that number, and the rest is a comment. The form is the number part
// without its blanks, brackets and dashes, offered when anything is left.
// The reasons, in this order: a NUL byte, a tab, another control byte, a
// leading blank, the comment, a blank inside the number part, and the
// brackets and dashes inside it (as "(", ")" and "-", the last two joined by
// "and").
ExpectedLook expected_look(const ReadLine& line) {
  ExpectedLook look;
  const std::string_view text = line.text;
  const std::optional<std::string> number = matchable_number(text);
  const bool blank = without_blanks(text).empty();
  if (!line.rest_blank && (blank || number)) {
    look.reasons.push_back("a byte other than a blank past its first " + std::to_string(reader_keeps) + " bytes");
    return look;
  }
  if (blank) {
    look.blank = true;
    return look;
  }
  if (number) {
    look.number = number;
    return look;
  }
  std::string spaced(text);
  std::replace_if(spaced.begin(), spaced.end(), is_control_byte, ' ');
  const std::string_view whole = without_blanks(spaced);
  std::string_view part = whole;
  bool comment = false;
  const std::size_t written = whole.find_first_not_of("0123456789+ ()-./");
  if (written != std::string_view::npos && written > 0) {
    const std::string_view head = whole.substr(0, written);
    const bool marked = std::string_view(";#!*'").find(whole[written]) != std::string_view::npos;
    if ((marked || head.back() == ' ') && head.find_first_of("0123456789+./") != std::string_view::npos) {
      comment = true;
      part = without_blanks(head);
    }
  }
  // The number part's bytes as the line holds them.
  const std::string_view held =
      text.substr(part.empty() ? 0 : static_cast<std::size_t>(part.data() - spaced.data()), part.size());
  if (text.find('\0') != std::string_view::npos) look.reasons.emplace_back("a NUL byte");
  if (text.find('\t') != std::string_view::npos) look.reasons.emplace_back("a tab");
  if (std::any_of(text.begin(), text.end(), [](char c) { return is_control_byte(c) && c != '\0' && c != '\t'; }))
    look.reasons.emplace_back("a control byte");
  if (text.front() == ' ') look.reasons.emplace_back("a leading blank");
  if (comment) look.reasons.emplace_back("what looks like a comment after the number");
  if (held.find(' ') != std::string_view::npos) look.reasons.emplace_back("a blank inside it");
  std::vector<std::string> marks;
  for (const char* mark : {"(", ")", "-"})
    if (held.find(mark) != std::string_view::npos) marks.push_back("\"" + std::string(mark) + "\"");
  if (marks.size() == 1) look.reasons.push_back(marks[0] + " inside it");
  if (marks.size() == 2) look.reasons.push_back(marks[0] + " and " + marks[1] + " inside it");
  if (marks.size() == 3) look.reasons.push_back(marks[0] + ", " + marks[1] + " and " + marks[2] + " inside it");
  std::string form;
  for (const char c : part)
    if (std::string_view(" ()-").find(c) == std::string_view::npos) form += c;
  if (!form.empty()) look.form = form;
  return look;
}

std::string normalised_text(const std::string& path) {
  std::string out;
  normalised_list(path, [&](std::string_view line, std::string_view ending) { (out += line) += ending; });
  return out;
}

}  // namespace

std::string check_banned_list(std::string_view list) {
  const std::string folder = fresh_folder("banned_list");
  const std::string path = folder + "/TELWARD.FON";
  write_file(path, list);
  CheckReport report;
  std::string normal;
  if (const std::string problem = read_only_check(
          folder,
          [&] {
            report = report_list(path);
            normal = normalised_text(path);
          },
          "the list check", report);
      !problem.empty())
    return problem;

  const std::vector<ReadLine> lines = reader_lines(list);
  if (json_count(report.data["lines"]) != lines.size())
    return "the check counts " + report.data["lines"].dump() + " lines, not " + std::to_string(lines.size());
  std::uint64_t cr_lf = 0, cr = 0, lf = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n') ++cr_lf, ++i;
    else if (list[i] == '\r') ++cr;
    else if (list[i] == '\n') ++lf;
  }
  const bool unended = !list.empty() && list.back() != '\r' && list.back() != '\n';
  const nlohmann::json endings = {{"cr_lf", cr_lf}, {"lf", lf}, {"cr", cr}, {"last_line_unended", unended}};
  if (report.data["line_endings"] != endings)
    return "line endings " + report.data["line_endings"].dump() + ", not " + endings.dump();

  // The findings each line should have, by line number (from 1): kind, and
  // for a repeat the earlier line.
  std::multimap<std::uint64_t, std::string> expected;
  std::map<std::uint64_t, ExpectedLook> looks;
  std::map<std::string, std::uint64_t> first_line_of;
  std::uint64_t can_match = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint64_t number = i + 1;
    const ExpectedLook look = expected_look(lines[i]);
    if (look.blank) {
      ++can_match;
      expected.emplace(number, "blank");
    } else if (look.number) {
      ++can_match;
      if (!line_matches(lines[i].text, *look.number))
        return "line " + std::to_string(number) + " does not match its own number";
      if (look.number->find_first_not_of("0123456789+") != std::string::npos) expected.emplace(number, "unusual_bytes");
      const auto [first, is_first] = first_line_of.emplace(*look.number, number);
      if (!is_first) expected.emplace(number, "repeats " + std::to_string(first->second));
    } else {
      expected.emplace(number, "never_matches");
    }
    looks.emplace(number, look);
  }
  if (json_count(report.data["can_match"]) != can_match)
    return "the check says " + report.data["can_match"].dump() + " lines can match, not " + std::to_string(can_match);
  std::multimap<std::uint64_t, std::string> got;
  bool mistakes = false;
  std::map<std::uint64_t, const nlohmann::json*> never;
  for (const Finding& finding : report.findings) {
    if (!finding.data.contains("line") || !finding.data.contains("kind")) continue;
    std::string kind = finding.data["kind"].get<std::string>();
    if (kind == "repeats") kind += " " + finding.data["earlier_line"].dump();
    if (kind == "never_matches" || kind == "blank") mistakes = true;
    const std::uint64_t line = json_count(finding.data["line"]);
    got.emplace(line, kind);
    if (kind == "never_matches") never[line] = &finding.data;
  }
  const auto line_shown = [&](std::uint64_t line) {
    return "line " + std::to_string(line) + " " + shown(lines[line - 1].text);
  };
  if (got != expected) {
    for (const auto& [line, kind] : expected)
      if (std::count(got.begin(), got.end(), std::pair<const std::uint64_t, std::string>(line, kind)) == 0)
        return line_shown(line) + " lacks the finding " + kind;
    for (const auto& [line, kind] : got)
      if (std::count(expected.begin(), expected.end(), std::pair<const std::uint64_t, std::string>(line, kind)) == 0)
        return line_shown(line) + " has the finding " + kind;
    return "the findings come more than once";
  }
  if (report.exit_status != (mistakes ? 1 : 0)) return "exit status " + std::to_string(report.exit_status);
  // What each line that can never match is said to be: its reasons, and
  // the form offered (as shown) or none.
  for (const auto& [line, data] : never) {
    const ExpectedLook& look = looks.at(line);
    if ((*data)["reasons"] != nlohmann::json(look.reasons))
      return line_shown(line) + " can never match for " + (*data)["reasons"].dump() + ", not " +
             nlohmann::json(look.reasons).dump();
    const bool offered = data->contains("form");
    if (offered != look.form.has_value() || (offered && (*data)["form"] != expected_shown(*look.form)))
      return line_shown(line) + " is offered the form " + (offered ? (*data)["form"].dump() : std::string("(none)")) +
             ", not " + (look.form ? shown(*look.form) : std::string("none"));
  }

  // The normalised list: every line but the blank ones; a line that can
  // match as it was; one that never matches, its form when it has one,
  // else as it was; each line ended by the list's most common ending (CR
  // LF when it is among them), the last without one when the list's last
  // line had none. A line of more than 32,767 bytes is written as the
  // reader keeps it when it can match (only blanks are lost); when it
  // cannot, and has no form, it is left out: cut, it could match.
  const auto left_out = [&](std::size_t i) {
    const ExpectedLook& look = looks.at(i + 1);
    return look.blank || (!look.number && !look.form && !lines[i].rest_blank);
  };
  const std::vector<TextLine> whole_lines = text_lines(list);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!left_out(i)) kept.push_back(i);
  const std::vector<TextLine> out = text_lines(normal);
  if (out.size() != kept.size())
    return "the normalised list has " + std::to_string(out.size()) + " lines, not " + std::to_string(kept.size()) +
           ": " + shown(normal);
  std::vector<std::string> out_texts;
  for (std::size_t j = 0; j < kept.size(); ++j) {
    const ExpectedLook& look = looks.at(kept[j] + 1);
    const std::string_view line = whole_lines[kept[j]].text;
    const std::string_view written = look.number || !look.form ? lines[kept[j]].text : std::string_view(*look.form);
    if (out[j].text != written)
      return "the normalised list writes " + shown(out[j].text) + " for the line " + shown(line) + ", not " +
             shown(written);
    out_texts.emplace_back(out[j].text);
  }
  const std::uint64_t most = std::max({cr_lf, lf, cr});
  std::vector<std::string> allowed;
  if (cr_lf == most) allowed = {"\r\n"};
  else {
    if (lf == most) allowed.push_back("\n");
    if (cr == most) allowed.push_back("\r");
  }
  const bool last_unended = unended && !lines.empty() && !left_out(lines.size() - 1);
  const bool ended_well = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& ending) {
    std::string joined;
    for (const std::string& text : out_texts) joined += text + ending;
    if (last_unended && !joined.empty()) joined.resize(joined.size() - ending.size());
    return joined == normal;
  });
  if (!ended_well) return "the normalised list's line endings: " + shown(normal);

  const std::string again_path = fresh_folder("banned_list_again") + "/TELWARD.FON";
  write_file(again_path, normal);
  std::string again;
  if (std::string problem = failure_of([&] { again = normalised_text(again_path); }, "normalising again");
      !problem.empty())
    return problem;
  if (again != normal) return "normalising again gives " + shown(again) + ", not " + shown(normal);
  return {};
}

// ---- The screening loop over TELWARD.FON -------------------------------------------

namespace {

// The screens the loop needs when no pause waits: each line shown or
// offered is held to the line the reader is to hand out next (the first
// difference is kept), and counted.
struct CheckingProgress {
  const std::vector<ReadLine>* expected;
  const std::vector<TextLine>* whole;
  std::size_t* count;
  std::string* problem;
  void note(const LineView& line) const {
    const std::size_t i = (*count)++;
    if (!problem->empty() || i >= expected->size()) return;
    const ReadLine& want = (*expected)[i];
    const std::string where = "line " + std::to_string(i + 1) + " (at byte " + std::to_string((*whole)[i].offset) + ")";
    if (line.text() != want.text)
      *problem = where + " was handed out as " + shown(line.text()) + ", not " + shown(want.text);
    else if (line.cut() != want.cut || line.rest_blank() != want.rest_blank)
      *problem = where + " was handed out " + (line.cut() ? "cut" : "whole") +
                 (line.rest_blank() ? "" : ", its rest not blank") + ", not " + (want.cut ? "cut" : "whole") +
                 (want.rest_blank ? "" : ", its rest not blank");
  }
  void show(const LineView& line) const { note(line); }
  void offer(const LineView& line) const { note(line); }
};
struct NoPauses {
  void pause(int) const {}
};

}  // namespace

std::string check_screening_list(std::string_view list, std::string_view number) {
  const std::string folder = fresh_folder("screening_list");
  const std::string path = folder + "/TELWARD.FON";
  write_file(path, list);
  const Snapshot before = snapshot(folder);
  const std::vector<TextLine> whole = text_lines(list);
  const std::vector<ReadLine> lines = reader_lines(list);
  std::size_t count = 0;
  std::string problem;
  std::vector<std::size_t> got;  // the lines that matched, from 0
  if (std::string failed = failure_of(
          [&] {
            LineReader reader(path);
            screen_lines<false>(reader, CheckingProgress{&lines, &whole, &count, &problem}, NumberMatch(number),
                                NoPauses{}, [&](std::string_view line, std::uint64_t line_number) {
                                  // Handed on as shown, right after it was shown, with its number.
                                  if (problem.empty() && count <= lines.size() && line != lines[count - 1].text)
                                    problem = "a match was handed on as " + shown(line) + ", not its line";
                                  if (problem.empty() && line_number != count)
                                    problem = "line " + std::to_string(count) + " matched as line " +
                                              std::to_string(line_number);
                                  got.push_back(count - 1);
                                });
            reader.close();
          },
          "the screening loop");
      !failed.empty())
    return failed;
  if (const std::string changed = changed_files(before, snapshot(folder)); !changed.empty())
    return "the screening loop changed" + changed;
  if (!problem.empty()) return problem;
  if (count != lines.size())
    return "the loop handed out " + std::to_string(count) + " lines, not " + std::to_string(lines.size());

  // The match rule on the whole line: the line is the number, or its first
  // n bytes are, n being its length without its outer blanks.
  std::vector<std::size_t> expected_matches;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const std::string_view line = whole[i].text;
    const std::size_t n = without_blanks(line).size();
    if (line == number || (number.size() == n && line.substr(0, n) == number)) expected_matches.push_back(i);
  }
  if (got != expected_matches) {
    const auto listed = [](const std::vector<std::size_t>& indexes) {
      std::string text;
      for (const std::size_t i : indexes) text += " " + std::to_string(i + 1);
      return text.empty() ? std::string(" none") : text;
    };
    return "the number " + shown(number) + " matched lines" + listed(got) + ", not" + listed(expected_matches);
  }
  return {};
}

// ---- gtuser.bbs and gt.cnf -----------------------------------------------------------

std::string check_current_caller(std::string_view file) {
  const std::string board = fresh_folder("current_caller");
  write_file(board + "/gtuser.bbs", file);
  const Snapshot before = snapshot(board);
  CallerRecord caller;
  caller.name = "(as it was)";
  CallerFields fields;
  std::optional<Failure> stop;
  try {
    fields = read_current_caller(board, caller);
  } catch (const Failure& failure) {
    stop = failure;
  } catch (const std::exception& error) {
    return std::string("the current caller's reader threw ") + error.what();
  }
  if (const std::string changed = changed_files(before, snapshot(board)); !changed.empty())
    return "the current caller's reader changed" + changed;

  const std::vector<ReadLine> lines = reader_lines(file);
  const std::optional<std::vector<std::string>> expected =
      lines.empty() ? std::nullopt : expected_caller_fields(lines.front().text);
  if (!expected) {
    const std::string_view text = lines.empty() ? stop_text::input_past_end : "Illegal function call";
    // The stop names the file as the run formed it and as the host has it.
    if (!stop || stop->text != text || !stop->path.ends_with("\\gtuser.bbs") ||
        !stop->host_path.ends_with("/gtuser.bbs"))
      return "the current caller's reader " +
             (stop ? "stopped with \"" + stop->text + "\" on " + shown(stop->path) : std::string("read fields")) +
             ", not \"" + std::string(text) + "\" on gtuser.bbs, for " +
             (lines.empty() ? std::string("an empty file") : "the line " + shown(lines.front().text));
    return {};
  }
  if (stop) return "the current caller's reader stopped with \"" + stop->text + "\" for " + shown(lines.front().text);
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k] != (*expected)[k])
      return "field " + std::to_string(k + 1) + " is " + shown(fields[k]) + ", not " + shown((*expected)[k]);
  if (caller.name != (*expected)[1] + " " + (*expected)[2]) return "the caller's name is " + shown(caller.name);
  return {};
}

std::string check_board_config(std::string_view file) {
  const std::string board = fresh_folder("board_config");
  write_file(board + "/gt.cnf", file);
  const Snapshot before = snapshot(board);
  Settings settings;
  settings.program_dir = "P";
  settings.board_dir = board;
  BoardConfigLines found;
  std::optional<Failure> stop;
  try {
    read_board_config(settings, found);
  } catch (const Failure& failure) {
    stop = failure;
  } catch (const std::exception& error) {
    return std::string("the board configuration's reader threw ") + error.what();
  }
  if (const std::string changed = changed_files(before, snapshot(board)); !changed.empty())
    return "the board configuration's reader changed" + changed;

  // The key is a line's first two bytes; its value the bytes after the third.
  std::string log, message;
  bool log_line = false, message_line = false;
  for (const ReadLine& line : reader_lines(file)) {
    const std::string_view text = line.text;
    const std::string value(text.size() > 3 ? text.substr(3) : std::string_view{});
    if (text.starts_with("LO")) log = value, log_line = true;
    if (text.starts_with("SM")) message = value, message_line = true;
  }
  if (found.log != log_line || found.message != message_line)
    return std::string("the reader found ") + (found.log ? "an" : "no") + " LO line and " +
           (found.message ? "an" : "no") + " SM line, not " + (log_line ? "an" : "no") + " and " +
           (message_line ? "an" : "no");
  const char* empty_key = log.empty() ? "LO" : message.empty() ? "SM" : nullptr;
  if (empty_key) {
    if (!stop || stop->text != stop_text::path_not_found || stop->operation != Operation::find_setting ||
        stop->setting != empty_key || !stop->path.ends_with("\\gt.cnf") || !stop->host_path.ends_with("/gt.cnf"))
      return std::string("the reader ") + (stop ? "stopped with \"" + stop->text + "\" for " + shown(stop->setting) : "read on") +
             ", not \"Path not found\" for the empty " + empty_key;
    return {};
  }
  if (stop) return "the reader stopped with \"" + stop->text + "\"";
  if (settings.log_dir != log) return "the log directory is " + shown(settings.log_dir) + ", not " + shown(log);
  if (settings.message_dir != message)
    return "the message directory is " + shown(settings.message_dir) + ", not " + shown(message);
  if (settings.program_dir != "P" || settings.board_dir != board) return "the reader changed a directory from the environment";
  return {};
}

// ---- Inputs and seeds -------------------------------------------------------------

std::string user_file_input(std::string_view name, std::string_view file) {
  return std::string(name) + "\n" + std::string(file);
}

std::string two_part_input(std::string_view first, std::string_view second) {
  const std::size_t size = std::min<std::size_t>(first.size(), 0xFFFF);
  std::string input;
  input += static_cast<char>(size & 0xFF);
  input += static_cast<char>(size >> 8);
  input += first.substr(0, size);
  input += second;
  return input;
}

namespace {

// A 16-bit little-endian length, that many bytes (fewer when the input
// ends), and the rest.
std::pair<std::string_view, std::string_view> two_parts(std::string_view bytes) {
  const std::size_t size = bytes.size() < 2 ? 0
                                            : static_cast<std::uint8_t>(bytes[0]) |
                                                  static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[1])) << 8;
  const std::string_view rest = bytes.substr(std::min<std::size_t>(2, bytes.size()));
  return {rest.substr(0, size), rest.substr(std::min(size, rest.size()))};
}

}  // namespace

std::string expanded(std::string_view bytes, std::size_t most) {
  std::string made;
  while (!bytes.empty() && made.size() < most) {
    if (bytes.size() < repeat_mark.size() + 4 || !bytes.starts_with(repeat_mark)) {
      made += bytes.front();
      bytes.remove_prefix(1);
      continue;
    }
    const auto u16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at])) |
             static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
    };
    const std::size_t count = u16(repeat_mark.size()), length = std::min(u16(repeat_mark.size() + 2), made.size());
    bytes.remove_prefix(repeat_mark.size() + 4);
    const std::string pattern = made.substr(made.size() - length);
    for (std::size_t i = 0; i < count && !pattern.empty() && made.size() < most; ++i) made += pattern;
  }
  if (made.size() > most) made.resize(most);
  return made;
}

std::string repeat_code(std::uint16_t count, std::uint16_t length) {
  std::string code(repeat_mark);
  for (const std::uint16_t value : {count, length}) {
    code += static_cast<char>(value & 0xFF);
    code += static_cast<char>(value >> 8);
  }
  return code;
}

std::string check_file_fuzz_input(std::string_view target, std::string_view bytes) {
  // The caller's name or number up to the first 0x0A byte, then the file.
  const auto named = [&](std::string_view& name, std::size_t most = text_expanded_most) {
    const std::size_t cut = bytes.find('\n');
    name = cut == std::string_view::npos ? std::string_view{} : bytes.substr(0, cut);
    return expanded(cut == std::string_view::npos ? bytes : bytes.substr(cut + 1), most);
  };
  std::string_view name;
  if (target == "user_file") {
    const std::string file = named(name, user_expanded_most);
    return check_user_file(file, name);
  }
  if (target == "screening_list") {
    const std::string list = named(name);
    // The caller's number as the run has it: normalised.
    std::string number(name.substr(0, 32767));
    std::erase_if(number, [](char c) { return std::string_view("\0 ()-", 5).find(c) != std::string_view::npos; });
    return check_screening_list(list, number);
  }
  if (target == "message_base" || target == "report_file") {
    const auto [control, text] = two_parts(bytes);
    return target == "message_base" ? check_message_base(expanded(control), expanded(text))
                                    : check_report_file(expanded(control), expanded(text));
  }
  if (target == "incident_log") return check_incident_log(expanded(bytes));
  if (target == "banned_list") return check_banned_list(expanded(bytes));
  if (target == "current_caller") return check_current_caller(expanded(bytes));
  if (target == "board_config") return check_board_config(expanded(bytes));
  return "unknown target " + std::string(target);
}

namespace {

std::vector<std::string> log_entry(const std::string& date, const std::string& time, const std::string& name,
                                   const std::string& banned) {
  const std::string date_line = " " + date + " At " + time;
  return {"", date_line, " " + std::string(date_line.size() - 1, rule), "", " User      : " + name,
          " Address   : 12 High Street, Parramatta", " First On  : 21/03/1994 at 22:47", " Caller No :  3",
          " Max Calls :  60", " Birthday  : 05/09/1971", " Phone No  : " + banned, " BANNED No : " + banned, "",
          " " + std::string(78, rule)};
}

// `size` bytes of `byte`, in repeat codes: a seed that reaches a block's
// edge stays a few bytes long.
std::string filler(std::size_t size, char byte) {
  std::string code;
  if (size == 0) return code;
  code += byte;
  for (std::size_t left = size - 1; left > 0;) {
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(left, 0xFFFF));
    code += repeat_code(count, 1);
    left -= count;
  }
  return code;
}

// A 64 KiB block's last byte, where the text readers' blocks meet.
constexpr std::size_t block_edge = 64 * 1024 - 1;

template <typename... Parts>
std::vector<std::string> joined_lines(const Parts&... parts) {
  std::vector<std::string> lines;
  (lines.insert(lines.end(), parts.begin(), parts.end()), ...);
  return lines;
}

// Lists that reach a 64 KiB block's edge: a CR as the block's last byte
// with a number after it, a CR LF split by the edge, numbers on both sides of
// it; and lines of more than 32,767 bytes, the rest blank or not.
std::vector<std::string> boundary_lists() {
  return {"025551234" + filler(block_edge - 9, ' ') + "\r" + dos_lines({"0299990000", "025551234"}),
          "0299990000" + filler(block_edge - 10, ' ') + "\r\n" + dos_lines({"025551234", "0299990000"}),
          dos_lines({"0299990000"}) + "025551234" + filler(block_edge - 21, ' ') + "\r\n" +
              dos_lines({"(02) 555-1234 # old"}),
          dos_lines({"0299990000"}) + "025551234" + filler(40000, ' ') + "\r\n025551234" + filler(40000, ' ') + "x\r\n",
          filler(40000, ' ') + "\r\n" + filler(40000, ' ') + "#\r\n025551234"};
}

}  // namespace

std::vector<std::string> file_fuzz_seeds(std::string_view target) {
  std::vector<std::string> seeds;
  if (target == "user_file") {
    UserRecordFields mary;
    mary.name = "MARY JONES";
    mary.phone = "(02) 555-9876";
    mary.caller_number = -7;
    const UserRecordFields john = john_smith();
    UserRecordFields johnson = john;
    johnson.name = "JOHN SMITHSON";
    UserRecordFields blanked = john;
    blanked.name = "JOHN SMITH" + std::string(21, ' ');
    blanked.filler = ' ';
    const std::string two = encode_user_file({mary, john});
    seeds.push_back(user_file_input("JOHN SMITH", two));
    seeds.push_back(user_file_input("JOHN SMITH", encode_user_file({johnson, blanked})));
    seeds.push_back(user_file_input("john smith", two));
    seeds.push_back(user_file_input("MARY JONES", two + encode_user_record(john).substr(0, 300)));
    seeds.push_back(user_file_input("JOHN SMITH", two.substr(0, 1000)));
    seeds.push_back(user_file_input("", encode_user_file({mary})));
    seeds.push_back(user_file_input(std::string(32, 'A'), encode_user_file({{.name = std::string(31, 'A')}})));
    // Past the first block of 512 records: the caller first in the second
    // block, far into it, and after a whole block with a partial record.
    const std::string first = encode_user_file({mary});
    seeds.push_back(user_file_input("JOHN SMITH", first + repeat_code(511, 512) + encode_user_record(john)));
    seeds.push_back(user_file_input("JOHN SMITH", first + repeat_code(600, 512) + encode_user_record(john) + first));
    seeds.push_back(user_file_input("JOHN SMITH", first + repeat_code(511, 512) + encode_user_record(john).substr(0, 300)));
  } else if (target == "message_base") {
    const std::string texts = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two", "\x18SOM2", "three"});
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}), texts));
    seeds.push_back(two_part_input({}, {}));
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}), texts + "\x1A"));
    // A posting that stopped before its header, its text left last.
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}), texts + dos_lines({"\x18SOM3", "lost"})));
    // A control file that lost its tail while the text file kept later texts.
    seeds.push_back(two_part_input(message_control_bytes({1, 2}) + std::string(50, '\x07'),
                                       texts + dos_lines({"\x18SOM3", "four", "\x18SOM4", "five"})));
    seeds.push_back(two_part_input(message_control_bytes({41, 57}), dos_lines({"\x18SOM6", "57"})));
    seeds.push_back(two_part_input(message_control_bytes({32766}), {}));
    seeds.push_back(two_part_input(message_control_bytes({32767}), {}));
    seeds.push_back(two_part_input(message_control_bytes({-3}), {}));
    seeds.push_back(two_part_input(message_control_bytes({9}), dos_lines({"\x18SOM8", "nine"})));
    // A killed posting's start line just past a 64 KiB block's edge: after
    // a CR that is the block's last byte, and after a CR LF split by it.
    const std::string to_edge = texts + filler(block_edge - texts.size(), 'x');
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}), to_edge + "\r" + dos_lines({"\x18SOM3", "lost"})));
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}), to_edge + "\r\n" + dos_lines({"\x18SOM3", "lost"})));
    seeds.push_back(two_part_input(message_control_bytes({1, 2, 3}) + repeat_code(200, 512), texts));
  } else if (target == "report_file") {
    // Reports behind their owner lines, and the intent lines of postings
    // that got as far as their header and text (message 3 is in the base)
    // or not (message 4 is not).
    const std::string control = message_control_bytes({1, 2, 3});
    const std::string reports = owner_line({7, std::string(posting_sender)}) + "\r\n" + dos_lines(posted_report);
    const std::string others = owner_line({9, "ANOTHER CALLER"}) + "\r\n" + dos_lines(posted_report);
    const std::string text_3 = dos_lines({"\x18SOM2", "three"});
    const std::size_t text_3_at = dos_lines({"\x18SOM0", "one", "\x18SOM1", "two"}).size();
    const auto intent = [&](int message, std::size_t at, std::string_view sender, std::uint64_t owner = 7) {
      return intent_line({message, at, owner, text_3_at, text_3.size(), fnv1a(text_3), std::string(sender)});
    };
    const std::string settled = reports + dos_lines({intent(3, reports.size(), posting_sender)});
    seeds.push_back(two_part_input(control, reports));
    seeds.push_back(two_part_input(control, settled));
    seeds.push_back(two_part_input(control, settled + reports));
    seeds.push_back(two_part_input(control, settled + others + reports));
    seeds.push_back(two_part_input(control, dos_lines(posted_report) + reports));
    seeds.push_back(two_part_input(control, reports + dos_lines({intent(4, reports.size(), posting_sender)})));
    seeds.push_back(two_part_input(control, reports + dos_lines({intent(3, 7, posting_sender)}) + reports));
    seeds.push_back(two_part_input(control, reports + dos_lines({intent(3, reports.size(), "ANOTHER CALLER")})));
    seeds.push_back(two_part_input(control, reports + dos_lines({intent(3, reports.size(), posting_sender, 9)})));
    seeds.push_back(two_part_input(control, settled + "\x1A"));
    seeds.push_back(two_part_input(control, reports + "a cut li"));
    seeds.push_back(two_part_input(message_control_bytes({1, 3, 2}), settled + reports));
    seeds.push_back(two_part_input(message_control_bytes({32766}), reports + others));
    // The intent line on both sides of a 64 KiB block's edge.
    for (const std::size_t at : {block_edge + 1, block_edge + 2}) {
      const std::size_t padding = at - 2 - reports.size();
      seeds.push_back(two_part_input(control, reports + filler(padding, 'x') + "\r\n" +
                                                  dos_lines({intent(3, at, posting_sender)}) + reports));
    }
  } else if (target == "incident_log") {
    const std::vector<std::string> header = {log_header_line(1, version_text, "25/03/1994"),
                                             log_header_line(2, version_text, "25/03/1994")};
    const auto first = log_entry("Friday, 25th March 1994", "14:30:00", "JOHN SMITH", "025551234");
    const auto second = log_entry("Saturday, 26th March 1994", "09:05:12", "MARY \x1B[2JJONES", "025551234  ");
    const auto third = log_entry("Saturday, 26th March 1994", "10:00:00", "JOHN SMITH", "025551234");
    seeds.push_back(dos_lines(joined_lines(header, first, second, third)));
    seeds.push_back(dos_lines(header));
    std::vector<std::string> broken = first;
    broken.resize(7);
    seeds.push_back(dos_lines(joined_lines(header, broken, std::vector<std::string>{"stray", "lines"}, second)));
    std::string unix_lines;
    for (const std::string& line : joined_lines(header, first)) unix_lines += line + "\n";
    seeds.push_back(unix_lines + "\x1A");
    // Two hundred entries (far past a block), and a banned line of more than
    // 32,767 bytes.
    const std::string entry = dos_lines(first);
    seeds.push_back(dos_lines(header) + entry + repeat_code(199, static_cast<std::uint16_t>(entry.size())));
    std::vector<std::string> long_entry = log_entry("Friday, 25th March 1994", "14:30:00", "JOHN SMITH", "0");
    long_entry.resize(long_entry.size() - 2);  // up to the banned line, which goes on
    std::string long_text = dos_lines(joined_lines(header, long_entry));
    long_text.resize(long_text.size() - 2);
    seeds.push_back(long_text + filler(40000, '5') + "\r\n" + dos_lines(first));
  } else if (target == "banned_list") {
    seeds.push_back(dos_lines({"0299990000", "025551234"}));
    seeds.push_back(dos_lines({"(02) 555-1234", "0299990000", "025551234 # old", "()", "", "   ", "025551234  "}));
    seeds.push_back(dos_lines({" 025551234", "02 5551234", "+61255512340", "0255x51234", std::string("02\0 55", 6)}));
    seeds.push_back("0299990000\n025551234\r0299990000\r\n\x1B[31m0255");
    seeds.push_back(dos_lines({"025551234 # old", "025551234;old", "(02) 555-1234 spammer", "02-555 1234\t#x"}));
    for (std::string& list : boundary_lists()) seeds.push_back(std::move(list));
  } else if (target == "screening_list") {
    seeds.push_back("025551234\n" + dos_lines({"0299990000", "025551234", "025551234  ", " 025551234", "0255512345"}));
    seeds.push_back("\n" + dos_lines({"", "   ", "0"}));
    seeds.push_back("0255512340123456789\n" + dos_lines({"0255512340123456789", "0255512340123456788", "02555123401234567"}));
    for (const std::string& list : boundary_lists()) seeds.push_back("025551234\n" + list);
  } else if (target == "current_caller") {
    const std::string caller = "1 JOHN SMITH 2400 ANSI Y 1 60 NSW SYDNEY";
    seeds.push_back(dos_lines({caller, "2 MARY JONES"}));
    seeds.push_back(dos_lines({"1 JOHN SMITH 2400 ANSI Y 1 60 NSW"}));
    seeds.push_back("");
    seeds.push_back(caller);
    seeds.push_back("\r\n" + caller);
    // A first line past 32,767 bytes, and one whose CR is a block's last byte.
    seeds.push_back(caller + filler(40000, 'S') + "\r\n");
    seeds.push_back(caller + filler(block_edge - caller.size(), ' ') + "\r" + caller);
    seeds.push_back(filler(block_edge, 'x') + "\r" + caller);
  } else if (target == "board_config") {
    seeds.push_back(dos_lines({"LO=C:\\LOGS", "SM=C:\\GT\\MSGS"}));
    seeds.push_back(dos_lines({"SM=", "LO=x", "lo=y", "SM C:\\M"}));
    seeds.push_back(dos_lines({"LO=C:\\LOGS"}));
    seeds.push_back("SM=M\nLO=L\rLO");
    // Lines across a 64 KiB block's edge, and values past 32,767 bytes.
    seeds.push_back("XX=ignored\r\n" + repeat_code(6000, 12) + dos_lines({"LO=C:\\LOGS", "SM=C:\\MSGS"}));
    seeds.push_back(filler(block_edge, 'x') + "\r" + dos_lines({"LO=C:\\LOGS", "SM=C:\\MSGS"}));
    seeds.push_back("SM=M\r\nLO=" + filler(40000, 'L') + "\r\n");
  }
  return seeds;
}

}  // namespace telward::support
