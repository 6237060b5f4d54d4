// Boards for the listing tests (see board_lookup.h).
#include "support/board_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace telward::support {
namespace {

void rename_entry(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) throw std::runtime_error("cannot rename " + from);
}

}  // namespace

const std::vector<ListedPlace> listed_places = {
    {"the user file as _User.Ctl",
     [](const BoardFixture& b) {
       rename_entry(b.board_dir + "/_user.ctl", b.board_dir + "/_User.Ctl");
       return b.board_dir;
     },
     "0009:0007", "_user.ctl"},
    {"the list as Telward.Fon",
     [](const BoardFixture& b) {
       rename_entry(b.program_dir + "/TELWARD.FON", b.program_dir + "/Telward.Fon");
       write_file(b.log_path(), "");  // so that the log's folder need not be listed first
       return b.program_dir;
     },
     "000C:0001", "TELWARD.FON"},
    {"the log folder as Logs",
     [](const BoardFixture& b) {
       rename_entry(b.log_dir, b.root / "Logs");
       return b.root.path;
     },
     "000B:0001", "log directory"},
};

void open_to_everyone_but_listing(const BoardFixture& board, const std::string& folder) {
  ::chmod(board.root.path.c_str(), 0777);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root.path))
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  ::chmod(folder.c_str(), 0711);
}

bool can_run_as_nobody() { return ::geteuid() == 0 && path_exists("/usr/bin/setpriv"); }

std::vector<std::string> nobody_command(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

ProcessResult run_as_nobody(const std::string& program, const std::map<std::string, std::string>& env,
                            const std::vector<std::string>& arguments) {
  return run_process("/usr/bin/setpriv", env, 60, nobody_command(program, arguments));
}

}  // namespace telward::support
