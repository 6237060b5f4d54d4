// A scratch board with a message base for the posting tests: the board
// directory with its event schedule and node list, the program directory
// with an incident report file, and the message directory with GTMSGS.
#pragma once

#include <string>
#include <vector>

#include "host/host_time.h"
#include "support/fixtures.h"

namespace telward::support {

struct MessageBoard {
  ScratchDir root;
  std::string board_dir = root / "BBS";
  std::string program_dir = root / "QWX";
  std::string message_dir = root / "MSGS";

  // The board is 123/045; `sysop` is its name in the node list, none when
  // empty (the node list then lists only another board).
  explicit MessageBoard(const std::string& sysop = "FIRST LAST", bool with_gtmsgs = true) {
    make_directory(board_dir);
    make_directory(program_dir);
    make_directory(message_dir);
    if (with_gtmsgs) make_directory(message_dir + "/GTMSGS");
    write_file(board_dir + "/SCHEDULE.BBS", dos_lines({"; events", "NET=123", "NODE=045", "EVENT=1"}));
    std::vector<std::string> nodes = {node_list_line("123/044", "NEIGHBOUR")};
    if (!sysop.empty()) nodes.push_back(node_list_line("123/045", sysop));
    write_file(board_dir + "/NODELIST.BBS", dos_lines(nodes));
  }

  std::string control_path() const { return message_dir + "/MESSAGE.CTL"; }
  std::string text_path(const std::string& file_name) const { return message_dir + "/GTMSGS/" + file_name; }
  std::string report_path() const { return program_dir + "/TELWARD.DUP"; }
};

inline DateTime posting_time() { return support::moment(1994, 3, 5, 9, 5, 30, 6); }  // a Saturday

inline TimeSource posting_clock() {
  return [] { return posting_time(); };
}

}  // namespace telward::support
