// The board's network address from the event schedule and the sysop's name
// from the node list: fixed columns, compared byte for byte.
#include "board/board_address.h"

#include <string>

#include "text/text.h"
#include "host/files.h"

namespace telward {
namespace {

// Up to `count` characters from 0-based `start`; fewer, or none, when the
// line is shorter.
std::string_view characters(std::string_view line, std::size_t start, std::size_t count) {
  return start < line.size() ? line.substr(start, count) : std::string_view{};
}

}  // namespace

void apply_schedule_line(BoardAddress& address, std::string_view line) {
  // Columns 5 to 7 after "NET=", 6 to 8 after "NODE="; taken as they stand.
  if (line.starts_with("NET=")) {
    address.net = std::string(characters(line, 4, 3));
  } else if (line.starts_with("NODE=")) {
    address.node = std::string(characters(line, 5, 3));
  }
}

std::string schedule_path(std::string_view board_dir) { return std::string(board_dir) + "\\SCHEDULE.BBS"; }

std::string node_list_path(std::string_view board_dir) { return std::string(board_dir) + "\\NODELIST.BBS"; }

BoardAddress find_board_address(std::string_view board_dir) {
  BoardAddress address;
  LineReader schedule(schedule_path(board_dir));
  std::string line;
  while (schedule.read(line)) apply_schedule_line(address, line);
  schedule.close();
  address.address = address.net + "/" + address.node;
  return address;
}

std::string node_line_sysop(std::string_view line) {
  return std::string(trim_trailing_blanks(characters(line, 61, 19)));  // columns 62 to 80
}

std::string find_sysop_name(std::string_view board_dir, std::string_view address) {
  std::string name;
  LineReader nodes(node_list_path(board_dir));
  std::string line;
  while (nodes.read(line)) {
    // Seven columns hold a full address; a shorter address text can only
    // equal a line that is exactly that text.
    if (std::string_view(line).substr(0, 7) == address) {
      name = node_line_sysop(line);
      break;
    }
  }
  nodes.close();
  return name;
}

}  // namespace telward
