// The check's commands other than the setup checklist: the list findings,
// the dry runs, the log summary; and the command line that picks one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "check/setup_check.h"

namespace telward {

// The list at `dos_path`; exit status 1 when a line can never match or is blank.
CheckReport report_list(std::string_view dos_path);

// Dry runs against the list in `program_dir`: exit status 1 when a line
// matches, else 0. The user and caller runs read the board in `board_dir`.
CheckReport dry_run_numbers(std::string_view program_dir, const std::vector<std::string>& phones);
CheckReport dry_run_user(std::string_view program_dir, std::string_view board_dir, std::string_view name);
CheckReport dry_run_caller(std::string_view program_dir, std::string_view board_dir);

// Where the log to summarise was named: the board's own (gt.cnf's LO), which
// the first run makes, or a file the sysop named, which must be there.
enum class LogNamed { by_board, by_sysop };

// The incident log at `dos_path`, entries on or after `since` (YYYYMMDD as
// a number) when given.
CheckReport summarise_log(std::string_view dos_path, std::optional<int> since, LogNamed named = LogNamed::by_board);

// The whole program: parses `arguments` (without the program name), runs
// the command, writes its output to standard output; returns the exit
// status (2 for a usage error).
int run_check(const std::vector<std::string>& arguments, const CheckHost& host);

}  // namespace telward
