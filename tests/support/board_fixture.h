// A complete scratch board for running the built program as a process: the
// program, board, log and message directories with every file a run reads,
// and a banned caller (JOHN SMITH, stored phone "(02) 555-1234").
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/user_records.h"

namespace telward::support {

struct BoardFixture {
  ScratchDir root;
  std::string program_dir;  // QWXPATH
  std::string board_dir;    // GTPATH
  std::string log_dir;      // LO
  std::string message_dir;  // SM

  BoardFixture();

  // QWXPATH, GTPATH, no drawing, no pauses.
  std::map<std::string, std::string> environment() const;

  // The folders named another way, as a DOS board names them ("C:\BOARD"):
  // gt.cnf's LO and SM rewritten, and the environment with QWXPATH, GTPATH
  // and the drives' variables (TELWARD_DRIVE_*) as given.
  struct FolderNames {
    std::string program, board, log, message;
    std::map<std::string, std::string> drives;
  };
  std::map<std::string, std::string> environment_named(const FolderNames& names) const;

  void write_list(const std::vector<std::string>& lines) const;      // TELWARD.FON
  void write_caller_line(const std::string& line) const;             // gtuser.bbs
  void write_users(const std::vector<UserRecordFields>& users) const;  // _user.ctl

  std::string report_path() const { return program_dir + "/TELWARD.DUP"; }
  std::string log_path() const { return log_dir + "/TELWARD.LOG"; }
  std::string control_path() const { return message_dir + "/MESSAGE.CTL"; }
  std::string text_path(const std::string& name) const { return message_dir + "/GTMSGS/" + name; }
};

// The shapes of what a run writes, in CR LF lines, for telling whole pieces
// from cut ones: a report (in TELWARD.DUP and in a posted message), the
// log's header (once at its top) and an incident's log entry.
constexpr std::size_t report_lines = 18;
constexpr std::size_t log_header_lines = 2;
constexpr std::size_t log_entry_lines = 14;
// The fixture's board holds messages 1 to 3 before any run.
constexpr int messages_before = 3;

// The banned sample caller's user record.
UserRecordFields john_smith();

}  // namespace telward::support
