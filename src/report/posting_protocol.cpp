// The report file's protocol lines and the rule that reads them (see
// posting_protocol.h).
#include "report/posting_protocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "report/incident.h"
#include "report/text_blocks.h"
#include "text/text.h"

namespace telward {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A decimal number at the front of `text`, without a leading zero (a lone 0
// is allowed), at most `highest`; the digits are taken off `text`.
std::optional<std::uint64_t> take_number(std::string_view& text, std::uint64_t highest) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
    if (value > (highest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// "key=" and a number, taken off `text`.
std::optional<std::uint64_t> take_field(std::string_view& text, std::string_view key, std::uint64_t highest) {
  if (!take(text, key)) return std::nullopt;
  return take_number(text, highest);
}

void add_hex(std::string& line, std::string_view bytes) {
  for (const char byte : bytes) {
    const auto bits = static_cast<unsigned char>(byte);
    line += hex_digits[bits >> 4];
    line += hex_digits[bits & 0x0F];
  }
}

// The rest of `text` as the hexadecimal of a sender: an even count of at
// most 62 upper-case digits, and nothing after them.
std::optional<std::string> take_sender(std::string_view text) {
  if (text.size() % 2 != 0 || text.size() > 2 * sender_field_size) return std::nullopt;
  std::string sender;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    sender += static_cast<char>(high * 16 + low);
  }
  return sender;
}

std::string_view sender_field(std::string_view sender) { return sender.substr(0, sender_field_size); }

}  // namespace

std::string owner_line(const ReportOwner& owner) {
  std::string line(owner_mark);
  line += " id=" + std::to_string(owner.id) + " sender=";
  add_hex(line, sender_field(owner.sender));
  return line;
}

std::optional<ReportOwner> parse_owner_line(std::string_view line) {
  if (line.size() > protocol_line_max_size || !take(line, owner_mark)) return std::nullopt;
  const std::optional<std::uint64_t> id = take_field(line, " id=", highest_mark_id);
  if (!id || *id == 0 || !take(line, " sender=")) return std::nullopt;
  std::optional<std::string> sender = take_sender(line);
  if (!sender) return std::nullopt;
  return ReportOwner{*id, std::move(*sender)};
}

void TextDigest::add(std::string_view bytes) {
  for (const char byte : bytes) {
    value ^= static_cast<unsigned char>(byte);
    value *= 0x100000001B3ULL;
  }
  length += bytes.size();
}

std::string posting_intent_line(const PostingIntent& intent) {
  std::string line(posting_intent_mark);
  line += " message=" + std::to_string(intent.message);
  line += " bytes=" + std::to_string(intent.bytes);
  line += " owner=" + std::to_string(intent.owner);
  line += " text=" + std::to_string(intent.text);
  line += " length=" + std::to_string(intent.length);
  line += " digest=";
  for (int shift = 60; shift >= 0; shift -= 4) line += hex_digits[(intent.digest >> shift) & 0x0F];
  line += " sender=";
  add_hex(line, sender_field(intent.sender));
  return line;
}

std::optional<PostingIntent> parse_posting_intent(std::string_view line) {
  if (line.size() > protocol_line_max_size || !take(line, posting_intent_mark)) return std::nullopt;
  PostingIntent intent;
  const std::optional<std::uint64_t> message = take_field(line, " message=", 32767);
  if (!message || *message == 0) return std::nullopt;
  const std::optional<std::uint64_t> bytes = take_field(line, " bytes=", UINT64_MAX);
  if (!bytes) return std::nullopt;
  const std::optional<std::uint64_t> owner = take_field(line, " owner=", highest_mark_id);
  if (!owner) return std::nullopt;
  const std::optional<std::uint64_t> text = take_field(line, " text=", UINT64_MAX);
  if (!text) return std::nullopt;
  const std::optional<std::uint64_t> length = take_field(line, " length=", UINT64_MAX);
  if (!length || !take(line, " digest=") || line.size() < 16) return std::nullopt;
  for (std::size_t i = 0; i < 16; ++i) {
    const int digit = hex_value(line[i]);
    if (digit < 0) return std::nullopt;
    intent.digest = intent.digest << 4 | static_cast<std::uint64_t>(digit);
  }
  line.remove_prefix(16);
  if (!take(line, " sender=")) return std::nullopt;
  std::optional<std::string> sender = take_sender(line);
  if (!sender) return std::nullopt;
  intent.message = static_cast<int>(*message);
  intent.bytes = *bytes;
  intent.owner = *owner;
  intent.text = *text;
  intent.length = *length;
  intent.sender = std::move(*sender);
  return intent;
}

void LineOwnership::protocol_line(std::string_view head, bool whole) {
  if (!head.starts_with(owner_mark)) return;
  const std::optional<ReportOwner> owner = whole ? parse_owner_line(head) : std::nullopt;
  owner_ = owner ? owner->id : 0;
  sender_ = owner ? owner->sender : std::string();
}

ReportFileState::Sums ReportFileState::sums(std::uint64_t own) const {
  Sums sums;
  for (const OwnerReports& owner : owners) {
    sums.posted_reports += owner.settled_lines / report_line_count;
    if (owner.live && owner.owner != own) {
      sums.live_lines = true;
      sums.live_reports += owner.pending_lines / report_line_count;
      continue;
    }
    if (!posts(owner, own)) continue;
    ++sums.messages;
    sums.reports += owner.pending_lines / report_line_count;
    sums.loose_lines += owner.pending_lines % report_line_count;
  }
  return sums;
}

std::uint64_t appending_place(RecordFile& report) {
  const std::uint64_t size = report.size();
  const std::uint64_t tail = std::min<std::uint64_t>(size, 128);
  std::array<std::uint8_t, 128> bytes{};
  report.read_counted_at(size - tail, std::span(bytes.data(), static_cast<std::size_t>(tail)));
  const auto* mark = std::find(bytes.data(), bytes.data() + tail, std::uint8_t{0x1A});
  return size - tail + static_cast<std::uint64_t>(mark - bytes.data());
}

namespace {

// The caller named on a report's "  User      : " line, as its owner-0
// sender.
std::optional<std::string> named_user(std::string_view head) {
  const std::string label = "  " + std::string(caller_detail_labels[0]);
  if (!head.starts_with(label)) return std::nullopt;
  const std::string_view name = trim_blanks(head.substr(label.size()));
  if (name.empty()) return std::nullopt;
  return std::string(name.substr(0, sender_field_size));
}

}  // namespace

ReportFileState read_report_file_state(RecordFile& report, std::uint64_t end, const PostingQuestions& questions,
                                       std::size_t block_size) {
  ReportFileState state;
  LineOwnership ownership;
  bool owner0_named = false;
  const auto owner_of = [&](std::uint64_t id) -> OwnerReports& {
    for (OwnerReports& owner : state.owners)
      if (owner.owner == id) return owner;
    OwnerReports& added = state.owners.emplace_back();
    added.owner = id;
    added.sender = id == 0 ? std::string(unknown_sender) : std::string(trim_blanks(ownership.sender()));
    added.live = id != 0 && questions.live(id);
    return added;
  };
  state.size = scan_text_range(
      report, 0, end, [](std::string_view) {},
      [&](const ScannedLine& line) {
        state.ended = line.next > line.offset + line.length;
        const bool whole = line.length == line.head.size();
        if (!is_protocol_line(line.head)) {
          OwnerReports& owner = owner_of(ownership.owner());
          if (owner.pending_lines == 0) owner.from = line.offset;
          ++owner.pending_lines;
          if (owner.owner == 0 && !owner0_named) {
            if (std::optional<std::string> name = named_user(line.head)) {
              owner.sender = std::move(*name);
              owner0_named = true;
            }
          }
          return;
        }
        ownership.protocol_line(line.head, whole);
        if (!is_posting_intent_line(line.head)) return;
        // An intent settles the reports of its owner before it once its
        // header and its text are in the base; one that is not where it
        // says it is was not written there.
        const std::optional<PostingIntent> intent = whole ? parse_posting_intent(line.head) : std::nullopt;
        if (!intent || intent->bytes != line.offset) return;
        const auto found = std::find_if(state.owners.begin(), state.owners.end(),
                                        [&](const OwnerReports& owner) { return owner.owner == intent->owner; });
        if (found == state.owners.end() || found->pending_lines == 0) return;
        if (sender_field(found->sender) != sender_field(intent->sender) || !questions.settled(*intent)) return;
        found->settled_lines += found->pending_lines;
        found->pending_lines = 0;
        found->from = line.next;
      },
      block_size);
  return state;
}

}  // namespace telward
