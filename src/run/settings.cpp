// Reading the installation settings.
#include "run/settings.h"

#include "platform/files.h"
#include "platform/process.h"

namespace telward {

std::string read_environment(std::string_view name) { return host_environment(name); }

void apply_board_config_line(Settings& settings, std::string_view line) {
  // The key is exactly the first two bytes, the third is a separator that is
  // not looked at, and the value is the rest of the line, blanks included.
  const std::string_view key = line.substr(0, 2);
  const std::string_view value = line.size() >= 4 ? line.substr(3) : std::string_view();
  if (key == "SM") settings.message_dir = value;
  else if (key == "LO") settings.log_dir = value;
}

void read_board_config(Settings& settings) {
  LineReader reader = open_line_reader(settings.board_dir + "\\gt.cnf");
  std::string line;
  while (read_line(reader, line)) apply_board_config_line(settings, line);
  close_reader(reader);
}

}  // namespace telward
