// The banned-number list's match rule (the screening loop, which shows each
// line, records an incident for every match and pauses after each line, is
// in screening.h).
#include "screening/screening.h"

#include "common/text.h"

namespace telward {

bool line_matches(std::string_view line, std::string_view number) {
  // Either way of matching needs the line to begin with the number: most
  // lines are turned away here, within their first few bytes.
  if (line.size() < number.size()) return false;
  for (std::size_t i = 0; i < number.size(); ++i)
    if (line[i] != number[i]) return false;
  if (line.size() == number.size()) return true;
  // n counts the line without its outer blanks, but the comparison takes the
  // line's first n bytes as they stand, so a leading blank spoils the match.
  const std::size_t n = trim_blanks(line).size();
  return line.substr(0, n) == number;
}

}  // namespace telward
