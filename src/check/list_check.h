// The banned-number list looked at line by line: which lines can never
// match a caller's normalised number and why, what to write instead, blank
// lines, lines that repeat an earlier one, and the line endings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_scan.h"

namespace telward {

// One list line as the match rule sees it.
struct ListLineLook {
  bool blank = false;        // empty or blanks only: matches every caller without a number
  bool can_match = false;    // some normalised number matches it
  std::string number;        // that number, when it can match (raw bytes)
  std::vector<std::string> reasons;  // why it can never match
  std::optional<std::string> form;   // what to write instead (raw bytes), when there is one
  std::string unusual_bytes; // bytes other than digits and "+" in a line that can match
};

ListLineLook look_at_list_line(std::string_view line);
// The same for a line as the reader hands it out: one cut after its first
// LineView::kept_most bytes can match (or is blank) only when the rest was
// all blanks; otherwise it can never match, and has no form.
ListLineLook look_at_read_line(const LineView& view);

enum class ListFindingKind { never_matches, blank, repeats, unusual_bytes };

struct ListFinding {
  std::uint64_t line = 0;
  ListFindingKind kind = ListFindingKind::never_matches;
  std::string text;          // the line as read (raw bytes)
  std::vector<std::string> reasons;
  std::optional<std::string> form;
  std::uint64_t earlier_line = 0;  // for repeats: the first line that matches the same number
  std::string unusual_bytes;
};

struct LineEndings {
  std::uint64_t cr_lf = 0;
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  bool last_line_unended = false;
};

struct ListCheck {
  std::uint64_t lines = 0;
  std::uint64_t can_match = 0;
  LineEndings endings;
  std::vector<ListFinding> findings;  // in line order
};

// Reads the list at `dos_path` with the run's own reader; raises the file
// layer's failure when it cannot be read.
ListCheck check_list(std::string_view dos_path);

// How many findings are mistakes (lines that can never match, blank lines,
// repeats), as against information.
std::uint64_t list_mistakes(const ListCheck& check);

// How many of those mistakes are holes in the ban: lines that can never
// match a caller's number as written, and blank lines.
std::uint64_t list_holes(const ListCheck& check);

// Every line of the list but the blank ones, a line that can never match
// replaced by its form when it has one, handed to `out` in order with the
// list's own line ending (the one most of its lines have; none after a last
// line that had none). A line longer than LineView::kept_most bytes that can
// never match and has no form is left out as well; one that can match is
// written as the reader keeps it (only blanks are lost).
void normalised_list(std::string_view dos_path,
                     const std::function<void(std::string_view line, std::string_view ending)>& out);

}  // namespace telward
