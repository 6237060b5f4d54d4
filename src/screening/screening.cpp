// The banned-number list's match rule (the screening loop, which shows each
// line, records an incident for every match and pauses after each line, is
// in screening.h).
#include "screening/screening.h"

#include "text/text.h"

namespace telward {

std::string list_file_path(std::string_view program_dir) { return std::string(program_dir) + "\\TELWARD.FON"; }

bool line_matches(std::string_view line, std::string_view number) { return NumberMatch(number).matches(line); }

bool NumberMatch::begins_unblanked(std::string_view line, std::string_view number) noexcept {
  const std::size_t n = trim_blanks(line).size();
  return line.substr(0, n) == number;
}

}  // namespace telward
