// The board's address from the event schedule and the sysop's name from the
// node list.
#include "board/board_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stop_capture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using support::node_list_line;
using support::ScratchDir;

TEST(FindBoardAddress, TakesTheLastNetAndNodeLines) {
  const struct {
    std::vector<std::string> lines;
    std::string net, node, address;
  } cases[] = {
      {{"NET=123", "NODE=045"}, "123", "045", "123/045"},
      {{"NODE=045", "NET=123"}, "123", "045", "123/045"},
      {{"NET=123 main net", "NODE=045;hub"}, "123", "045", "123/045"},  // three characters, whatever follows
      {{"net=999", "Node=888", "NET=123", "NODE=045"}, "123", "045", "123/045"},  // exact upper case only
      {{"NODE=045", "NODE=046"}, "", "046", "/046"},
      {{"NET=1", "NET=12", "NODE=4"}, "12", "4", "12/4"},  // fewer when the line is shorter
      {{"NET= 12", "NODE=04 "}, " 12", "04 ", " 12/04 "},  // not trimmed
      {{"NET=", "NODE="}, "", "", "/"},
      {{" NET=123", "XNODE=045", "EVENT=1"}, "", "", "/"},
      {{}, "", "", "/"},
      {{"NET=123", "NODE=045", "NET=7"}, "7", "045", "7/045"},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    support::write_file(board / "SCHEDULE.BBS", support::dos_lines(c.lines));
    const BoardAddress address = find_board_address(board.path);
    EXPECT_EQ(address.net, c.net);
    EXPECT_EQ(address.node, c.node);
    EXPECT_EQ(address.address, c.address);
  }
}

TEST(NodeLineSysop, TakesColumns62To80WithoutTrailingBlanks) {
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {node_list_line("123/045", "FIRST LAST" + std::string(9, ' ')), "FIRST LAST"},
      {node_list_line("123/045", " FIRST LAST "), " FIRST LAST"},           // leading blanks stay
      {node_list_line("123/045", "A VERY LONG SYSOP NAME"), "A VERY LONG SYSOP N"},  // 19 at most
      {node_list_line("123/045", "X"), "X"},                                // column 62 alone
      {std::string(61, 'x'), ""},                                      // too short for a name
      {node_list_line("123/045", std::string(19, ' ')), ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(node_line_sysop(c.line), c.name) << c.line;
}

TEST(FindSysopName, UsesTheFirstLineThatCarriesTheAddress) {
  const struct {
    std::vector<std::string> lines;
    std::string address;
    std::string name;
  } cases[] = {
      {{node_list_line("123/045", "FIRST LAST         ")}, "123/045", "FIRST LAST"},
      {{node_list_line("123/044", "OTHER"), node_list_line("123/045", "FIRST LAST"), node_list_line("123/045", "LATER")},
       "123/045",
       "FIRST LAST"},
      // The first equal line ends the search even when it holds no name.
      {{"123/045 too short", node_list_line("123/045", "FIRST LAST")}, "123/045", ""},
      {{node_list_line("abc/def", "LOWER")}, "ABC/DEF", ""},  // case counts
      {{node_list_line("ABC/DEF", "UPPER")}, "ABC/DEF", "UPPER"},
      {{node_list_line("123/045", "FIRST LAST")}, "123/046", ""},
      {{}, "123/045", ""},
      // A shorter address only equals a line of exactly that text.
      {{node_list_line("12/4", "PREFIX"), "12/4"}, "12/4", ""},
      {{node_list_line("/", "NOBODY"), "/"}, "/", ""},
      {{"12/4", node_list_line("12/4", "LATER")}, "12/4", ""},
      {{node_list_line("12/45", "NOT ME"), node_list_line("12/4   ", "PADDED")}, "12/4", ""},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    support::write_file(board / "NODELIST.BBS", support::dos_lines(c.lines));
    EXPECT_EQ(find_sysop_name(board.path, c.address), c.name) << c.address;
  }
}

TEST(BoardFiles, AMissingScheduleOrNodeListStops) {
  ScratchDir board;
  const auto schedule = support::capture_stop([&] { find_board_address(board.path); });
  ASSERT_TRUE(schedule.raised);
  EXPECT_EQ(schedule.text, stop_text::file_not_found);
  const auto nodes = support::capture_stop([&] { find_sysop_name(board.path, "123/045"); });
  ASSERT_TRUE(nodes.raised);
  EXPECT_EQ(nodes.text, stop_text::file_not_found);
}

}  // namespace
}  // namespace telward
