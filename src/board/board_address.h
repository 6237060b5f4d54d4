// The board's network address from the event schedule, and the sysop's name
// from the node list.
#pragma once

#include <string>
#include <string_view>

namespace telward {

struct BoardAddress {
  std::string net;
  std::string node;
  std::string address;  // net + "/" + node
};

// Applies one schedule line to the address being built (for tests and
// fuzzing); find_board_address applies every line and then joins them.
void apply_schedule_line(BoardAddress& address, std::string_view line);
BoardAddress find_board_address(std::string_view board_dir);
// board_dir + "\SCHEDULE.BBS" and board_dir + "\NODELIST.BBS": the one
// place where their paths are formed.
std::string schedule_path(std::string_view board_dir);
std::string node_list_path(std::string_view board_dir);

// The name in columns 62 to 80 of a node list line, trailing blanks removed.
std::string node_line_sysop(std::string_view line);
std::string find_sysop_name(std::string_view board_dir, std::string_view address);

}  // namespace telward
