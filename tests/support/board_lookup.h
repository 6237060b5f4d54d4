// Boards whose files the case-blind lookup must find by listing a folder,
// and running a program as a user who owns nothing of the board: for the
// tests of folders that cannot be listed, in the run and in the check.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward::support {

// A board file kept in another case than the run writes its name, so that
// the lookup lists a folder to find it: the user file and the list as a
// DOS program gave them, and a log folder whose name differs from LO's.
struct ListedPlace {
  const char* name;
  std::function<std::string(const BoardFixture&)> arrange;  // gives the folder the lookup must list
  const char* run_stop;    // where a banned caller's run stops when it cannot ("SSSS:OOOO")
  const char* check_item;  // the checklist item that fails then
};
extern const std::vector<ListedPlace> listed_places;

// Every folder and file of the board open to every user, as a board shared
// by the node's user would be, but `folder`: root's, which they may search
// but not list (drwx--x--x).
void open_to_everyone_but_listing(const BoardFixture& board, const std::string& folder);

// True when this process may run a program as "nobody" (root, setpriv).
bool can_run_as_nobody();
// What /usr/bin/setpriv is given to run `program` with `arguments` as the
// user "nobody" (uid and gid 65534, no groups).
std::vector<std::string> nobody_command(const std::string& program, const std::vector<std::string>& arguments = {});
// `program` run as the user "nobody".
ProcessResult run_as_nobody(const std::string& program, const std::map<std::string, std::string>& env,
                            const std::vector<std::string>& arguments = {});

}  // namespace telward::support
