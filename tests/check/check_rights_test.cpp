// The rights the run needs, as the node's user (nobody) has them on a board
// that root made: the checklist fails a folder only where the run will stop
// on it, warns of a folder the run writes later, and gives the command that
// mends each refusal; the README's fix after a run as root, run as the
// README writes it, leaves a board that both the check and the run pass.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/board_lookup.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;

constexpr uid_t nobody = 65534;

// The board as root leaves it: every folder root's with mode 0755, every
// file root's with mode 0644, the scratch root open to all.
void make_roots(const BoardFixture& board) {
  ::chown(board.root.path.c_str(), 0, 0);
  ::chmod(board.root.path.c_str(), 0755);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root.path)) {
    ::chown(entry.path().c_str(), 0, 0);
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
}

void give_to_nobody(const std::string& path) { ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0) << path; }

std::map<std::string, nlohmann::json> findings_by_item(const nlohmann::json& document) {
  std::map<std::string, nlohmann::json> items;
  for (const auto& finding : document["findings"]) items[finding["item"]] = finding;
  return items;
}

std::uint64_t message_records(const BoardFixture& board) {
  std::error_code ignored;
  return std::filesystem::file_size(board.control_path(), ignored) / 128;
}

// A table of root-made boards whose files the run writes are nobody's, and
// of which folders are nobody's too. For each, the check's verdict on
// every folder, and whether the banned caller's run, as nobody, stops: it
// stops exactly when the check fails a folder, and on the file the run
// makes there.
TEST(CheckRights, TheRunAndTheCheckAgreeOnEveryFolder) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  enum Folder { program, logs, messages, texts };
  const char* const items[] = {"program directory", "log directory", "message directory", "GTMSGS"};
  const struct {
    const char* name;
    std::function<void(const BoardFixture&)> arrange;  // before the board is given to root
    std::vector<Folder> given;                          // the folders that are nobody's
    const char* verdicts[4];                            // program, log, message, GTMSGS
    const char* stops_on;                               // the file the run stops on, below the root; "" none
    int status;                                         // the run's: 2 for a stop before the screening
  } cases[] = {
      {"folders root's but the program folder", nullptr, {program}, {"ok", "warn", "ok", "warn"}, "", 1},
      {"the program folder root's too", nullptr, {}, {"fail", "warn", "ok", "warn"}, "program/TELWARD.DUP", 1},
      {"no log yet, in a folder of root's",
       [](const BoardFixture& b) { std::filesystem::remove(b.log_path()); }, {program},
       {"ok", "fail", "ok", "warn"}, "logs/TELWARD.LOG", 2},
      {"no MESSAGE.CTL yet, in a folder of root's",
       [](const BoardFixture& b) { std::filesystem::remove(b.control_path()); }, {program},
       {"ok", "warn", "fail", "warn"}, "msgs/MESSAGE.CTL", 1},
      {"the next message's text file not there yet, in a folder of root's",
       [](const BoardFixture& b) { std::filesystem::remove(b.text_path("00001.MES")); }, {program},
       {"ok", "warn", "ok", "fail"}, "msgs/GTMSGS/00001.MES", 1},
      {"every folder the user's", nullptr, {program, logs, messages, texts}, {"ok", "ok", "ok", "ok"}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    write_file(board.log_path(), dos_lines({" the log's header"}));
    if (c.arrange) c.arrange(board);
    make_roots(board);
    // The run's files are the node user's.
    for (const std::string& file : {board.log_path(), board.control_path(), board.text_path("00001.MES")})
      if (path_exists(file)) give_to_nobody(file);
    const std::string folders[] = {board.program_dir, board.log_dir, board.message_dir, board.message_dir + "/GTMSGS"};
    for (const Folder folder : c.given) give_to_nobody(folders[folder]);
    const auto env = board.environment();

    const ProcessResult check = run_as_nobody(telward_check_binary(), env, {"--json"});
    const nlohmann::json document = nlohmann::json::parse(check.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << check.out << check.err;
    const auto found = findings_by_item(document);
    const std::uint64_t records_before = message_records(board);
    const ProcessResult run = run_as_nobody(telward_binary(), env);

    bool folder_failed = false;
    for (int folder = program; folder <= texts; ++folder) {
      SCOPED_TRACE(items[folder]);
      ASSERT_EQ(found.count(items[folder]), 1u) << check.out;
      const nlohmann::json& finding = found.at(items[folder]);
      EXPECT_EQ(finding["verdict"], c.verdicts[folder]) << finding.dump();
      if (finding["verdict"] == "ok") continue;
      folder_failed = folder_failed || finding["verdict"] == "fail";
      // Each refusal names the folder's owner and mode and the command that mends it.
      const std::string detail = finding["detail"];
      EXPECT_NE(detail.find("(owner root, mode 0755) cannot be written by nobody"), std::string::npos) << detail;
      EXPECT_NE(std::string(finding["advice"]).find("chown -R nobody: " + folders[folder]), std::string::npos)
          << finding["advice"];
    }
    // The run and the check agree: a failed folder is a stop there, and a
    // board the check passes is one the run completes on.
    EXPECT_EQ(check.status, folder_failed ? 1 : 0) << check.out;
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.stops_on) {
      EXPECT_NE(run.err.find("Permission denied in module TELWARD"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(board.root / c.stops_on), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(message_records(board), records_before + 1) << "the banned caller's report is posted";
    }
  }
}

// The README's command that gives a board back to the node's user after a
// run as root: the first "chown -R <user>: <folder>" of a shell example.
struct ReadmeFix {
  std::string user, folder;
  std::string before_user, between;  // the command's text around its user: "chown -R ", ": "
  bool found = false;
  // The command as the README writes it, for another user and folder.
  std::string command_for(const std::string& node_user, const std::string& board_folder) const {
    return before_user + node_user + between + board_folder;
  }
};

ReadmeFix readme_fix() {
  std::ifstream readme(std::string(TELWARD_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  static const std::regex command(R"(^chown -R ([A-Za-z0-9_.-]+): (/[^ #]*))");
  ReadmeFix fix;
  bool in_example = false;
  for (const std::string& line : lines_of(text.str())) {
    if (line.starts_with("```")) in_example = !in_example;
    std::smatch match;
    if (!in_example || !std::regex_search(line, match, command)) continue;
    const std::string text = match[0];
    const auto user_at = static_cast<std::size_t>(match.position(1));
    const auto user_end = user_at + static_cast<std::size_t>(match.length(1));
    fix = {match[1], match[2], text.substr(0, user_at),
           text.substr(user_end, static_cast<std::size_t>(match.position(2)) - user_end), true};
    break;
  }
  return fix;
}

// A first test run as root leaves the log, the message base's new records
// and the run's files to root: as the node's user the check fails and the
// banned caller's run stops. The README's fix, run as it is written (its
// user and board folder being this board's), mends both.
TEST(CheckRights, TheReadmesFixAfterARunAsRootMendsTheBoard) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  const ReadmeFix fix = readme_fix();
  ASSERT_TRUE(fix.found) << "no \"chown -R <user>: <board folder>\" example in README.md";
  BoardFixture board;
  make_roots(board);
  const auto env = board.environment();
  ASSERT_EQ(run_process(telward_binary(), env).status, 1) << "the test run as root";
  make_roots(board);  // what that run made is root's under root's usual umask

  const ProcessResult refused = run_as_nobody(telward_check_binary(), env, {});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(joined_lines(refused.out).find("chown -R nobody: " + board.program_dir), std::string::npos)
      << refused.out;
  EXPECT_NE(run_as_nobody(telward_binary(), env).err.find("Permission denied"), std::string::npos);

  // The README's own command, with this board's user and folder for its example's.
  const std::string command = fix.command_for("nobody", board.root.path);
  ASSERT_EQ(run_process("/bin/sh", {}, 30, {"-c", command}).status, 0)
      << command << " (README: " << fix.command_for(fix.user, fix.folder) << ")";
  const ProcessResult checked = run_as_nobody(telward_check_binary(), env, {});
  EXPECT_EQ(checked.status, 0) << checked.out;
  const std::uint64_t records_before = message_records(board);
  const ProcessResult run = run_as_nobody(telward_binary(), env);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(message_records(board), records_before + 1) << "the banned caller's report is posted";
}

}  // namespace
}  // namespace telward
