// Installation settings: the board configuration's LO and SM lines.
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "run/settings.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct ConfigCase {
  const char* name;
  std::string file;
  std::string log_dir;
  std::string message_dir;
};

TEST(BoardConfig, KeysValuesAndLastLineWins) {
  const ConfigCase cases[] = {
      {"equals separator", "LO=C:\\BBS\\LOGS\r\nSM=C:\\BBS\\MSGS\r\n", "C:\\BBS\\LOGS", "C:\\BBS\\MSGS"},
      {"blank separator", "LO C:\\BBS\\LOGS\r\n", "C:\\BBS\\LOGS", ""},
      {"lower-case key ignored", "lo=C:\\BBS\\LOGS\r\n", "", ""},
      {"key is only the first two bytes", "LO=C:\\BBS\\LOGS\r\nLOCKOUT=5\r\n", "KOUT=5", ""},
      {"earlier line replaced by a later one", "SM=/a\r\nSM=/b\r\n", "", "/b"},
      {"trailing backslash kept", "LO=C:\\BBS\\LOGS\\\r\n", "C:\\BBS\\LOGS\\", ""},
      {"trailing blank kept", "SM=C:\\BBS\\MSGS \r\n", "", "C:\\BBS\\MSGS "},
      {"short line gives an empty value", "LO=X\r\nLO=\r\n", "", ""},
      {"three bytes give an empty value", "SM=\r\n", "", ""},
      {"empty file", "", "", ""},
      {"other keys ignored", "XX=1\r\nDL=C:\\DL\r\n", "", ""},
      {"lone LF endings", "LO=/logs\nSM=/msgs\n", "/logs", "/msgs"},
      {"last line without ending", "LO=/logs\r\nSM=/msgs", "/logs", "/msgs"},
  };
  for (const auto& c : cases) {
    ScratchDir board;
    write_file(board / "gt.cnf", c.file);
    Settings settings;
    settings.board_dir = board.path;
    read_board_config(settings);
    EXPECT_EQ(settings.log_dir, c.log_dir) << c.name;
    EXPECT_EQ(settings.message_dir, c.message_dir) << c.name;
  }
}

TEST(BoardConfig, FileNameFoundWithoutRegardToCase) {
  ScratchDir board;
  write_file(board / "GT.CNF", "LO=/logs\r\n");
  Settings settings;
  settings.board_dir = board.path;
  read_board_config(settings);
  EXPECT_EQ(settings.log_dir, "/logs");
}

TEST(BoardConfig, MissingFileAndMissingDirectoryStop) {
  ScratchDir board;
  Settings settings;
  settings.board_dir = board.path;
  try {
    read_board_config(settings);
    FAIL() << "no stop for a missing configuration";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text, "File not found");
    EXPECT_EQ(failure.operation, Operation::open_read);
  }
  settings.board_dir = board / "nowhere";
  try {
    read_board_config(settings);
    FAIL() << "no stop for a missing board directory";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text, "Path not found");
  }
}

}  // namespace
}  // namespace telward
