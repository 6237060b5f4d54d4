// telward-check finds the board's files as the run does: on the board's
// drives (TELWARD_DRIVE_*), through folders it may have to list, and only
// as regular files. Each way the run would stop is a FAIL of the checklist
// that names what to mend; nothing makes the check wait.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/board_lookup.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Env = std::map<std::string, std::string>;

// The check's JSON document for a board, and its findings by item.
struct Checked {
  ProcessResult run;
  nlohmann::json document;
  std::map<std::string, nlohmann::json> items;
  double seconds = 0;
};

Checked checked_from(ProcessResult run, double seconds = 0) {
  Checked checked;
  checked.run = std::move(run);
  checked.seconds = seconds;
  checked.document = nlohmann::json::parse(checked.run.out, nullptr, false);
  if (checked.document.is_object())
    for (const auto& finding : checked.document["findings"]) checked.items[finding["item"]] = finding;
  return checked;
}

Checked check_with(const Env& env, const std::vector<std::string>& arguments) {
  const auto started = std::chrono::steady_clock::now();
  ProcessResult run = run_process(telward_check_binary(), env, 20, arguments);
  return checked_from(std::move(run), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

Checked check_board(const Env& env) { return check_with(env, {"setup", "--json"}); }

std::string detail_of(const Checked& checked, const std::string& item) {
  const auto found = checked.items.find(item);
  return found == checked.items.end() ? "<no " + item + ">" : found->second["detail"].get<std::string>();
}

std::string verdict_of(const Checked& checked, const std::string& item) {
  const auto found = checked.items.find(item);
  return found == checked.items.end() ? "<no " + item + ">" : found->second["verdict"].get<std::string>();
}

std::string advice_of(const Checked& checked, const std::string& item) {
  const auto found = checked.items.find(item);
  return found == checked.items.end() ? "<no " + item + ">" : found->second["advice"].get<std::string>();
}

// ---- Folders that cannot be listed ----------------------------------------

// Before, a user file in a folder the user could not list was "does not
// exist", a warning.
TEST(CheckPaths, AFolderThatCannotBeListedByItsModeFailsNamingTheFolderAndTheUser) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "needs root and setpriv";
  for (const ListedPlace& place : listed_places) {
    SCOPED_TRACE(place.name);
    BoardFixture board;
    const std::string folder = place.arrange(board);
    open_to_everyone_but_listing(board, folder);
    const Checked checked = checked_from(run_as_nobody(telward_check_binary(), board.environment(), {"setup", "--json"}));
    EXPECT_EQ(checked.run.status, 1) << checked.run.err;
    EXPECT_EQ(verdict_of(checked, place.check_item), "fail");
    EXPECT_NE(detail_of(checked, place.check_item).find("the folder " + folder + " cannot be listed by nobody"),
              std::string::npos)
        << detail_of(checked, place.check_item);
    EXPECT_NE(advice_of(checked, place.check_item).find("let nobody read the folder " + folder),
              std::string::npos);
    EXPECT_NE(advice_of(checked, place.check_item).find("chown -R nobody: " + folder), std::string::npos)
        << advice_of(checked, place.check_item);
  }
}

TEST(CheckPaths, AFailedListingRequestFailsNamingTheFolder) {
  const struct {
    const char* fault;
    const char* text;
  } faults[] = {{"opendir:1:ENOMEM", "Out of memory"}, {"opendir:1:EMFILE", "Too many files"},
                {"readdir:1:EIO", "Disk-media error"}};
  for (const ListedPlace& place : listed_places) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(place.name) + ", " + fault.fault);
      BoardFixture board;
      const std::string folder = place.arrange(board);
      Env env = board.environment();
      env["LD_PRELOAD"] = TELWARD_FAULT_INJECTOR;
      env["ASAN_OPTIONS"] = "verify_asan_link_order=0";  // a sanitized build loads its runtime after the shim
      env["TELWARD_FAULT"] = fault.fault;
      const Checked checked = check_board(env);
      EXPECT_EQ(checked.run.status, 1) << checked.run.err;
      EXPECT_EQ(verdict_of(checked, place.check_item), "fail");
      EXPECT_NE(detail_of(checked, place.check_item)
                    .find("the folder " + folder + " cannot be listed: \"" + std::string(fault.text) + "\""),
                std::string::npos)
          << detail_of(checked, place.check_item);
    }
  }
}

// ---- Files that are not files ---------------------------------------------

// A FIFO held the check in its open, as it held the run; now each is a FAIL
// of its item, and the list and log commands stop on it at once.
TEST(CheckPaths, AFifoInAFilesPlaceFailsWithoutWaiting) {
  const struct {
    const char* item;
    std::function<std::string(const BoardFixture&)> path;
  } files[] = {
      {"TELWARD.FON", [](const BoardFixture& b) { return b.program_dir + "/TELWARD.FON"; }},
      {"gtuser.bbs", [](const BoardFixture& b) { return b.board_dir + "/gtuser.bbs"; }},
      {"_user.ctl", [](const BoardFixture& b) { return b.board_dir + "/_user.ctl"; }},
      {"TELWARD.LOG", [](const BoardFixture& b) { return b.log_path(); }},
      {"TELWARD.DUP", [](const BoardFixture& b) { return b.report_path(); }},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.item);
    BoardFixture board;
    std::remove(file.path(board).c_str());
    ASSERT_EQ(::mkfifo(file.path(board).c_str(), 0666), 0);
    const Checked checked = check_board(board.environment());
    EXPECT_LT(checked.seconds, 10.0) << "the check waited";
    EXPECT_EQ(checked.run.status, 1) << checked.run.err;
    EXPECT_EQ(verdict_of(checked, file.item), "fail") << detail_of(checked, file.item);
  }
  for (const auto& [command, item] : {std::pair{"list", "TELWARD.FON"}, std::pair{"log", "TELWARD.LOG"}}) {
    SCOPED_TRACE(command);
    BoardFixture board;
    const std::string path = std::string(item) == "TELWARD.FON" ? board.program_dir + "/TELWARD.FON" : board.log_path();
    std::remove(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    const Checked checked = check_with(board.environment(), {command, "--json"});
    EXPECT_LT(checked.seconds, 10.0) << "the check waited";
    EXPECT_NE(checked.run.status, 0) << checked.run.out;
    EXPECT_NE(checked.run.out.find("Path/File access error"), std::string::npos) << checked.run.out;
  }
}

// ---- Drives ------------------------------------------------------------------

using Names = BoardFixture::FolderNames;

// The board of the run's own drive test, named the same ways.
struct DriveNaming {
  const char* name;
  std::function<Names(const BoardFixture&)> names;
  std::vector<std::string> letters;  // the drives it names
};

const DriveNaming drive_namings[] = {
    {"upper case",
     [](const BoardFixture& b) {
       return Names{"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", {{"TELWARD_DRIVE_C", b.root.path}}};
     },
     {"C"}},
    {"lower-case letters, a trailing /",
     [](const BoardFixture& b) {
       return Names{"c:\\program", "c:\\board", "c:\\logs", "c:\\msgs", {{"TELWARD_DRIVE_C", b.root.path + "/"}}};
     },
     {"C"}},
    {"two drives, C:BOARD from the root",
     [](const BoardFixture& b) {
       return Names{"C:PROGRAM", "C:BOARD", "C:LOGS", "D:\\",
                    {{"TELWARD_DRIVE_C", b.root.path}, {"TELWARD_DRIVE_D", b.message_dir}}};
     },
     {"C", "D"}},
};

// The checklist of a board named with drives: the same verdicts as for the
// same board named with host paths, each drive and its folder shown, each
// path in its host form with the path as the board names it.
TEST(CheckPaths, ABoardNamedWithDrivesChecksAsTheSameBoardNamedWithHostPaths) {
  BoardFixture host_board;
  const Checked expected = check_board(host_board.environment());
  ASSERT_EQ(expected.run.status, 0) << expected.run.out;
  for (const DriveNaming& naming : drive_namings) {
    SCOPED_TRACE(naming.name);
    BoardFixture board;
    const Names names = naming.names(board);
    const Checked checked = check_board(board.environment_named(names));
    EXPECT_EQ(checked.run.status, 0) << checked.run.out;
    for (const auto& [item, finding] : expected.items)
      EXPECT_EQ(verdict_of(checked, item), finding["verdict"].get<std::string>()) << item << ": " << detail_of(checked, item);
    nlohmann::json drives = nlohmann::json::object();
    for (const std::string& letter : naming.letters) {
      const std::string variable = "TELWARD_DRIVE_" + letter;
      drives[letter] = names.drives.at(variable);
      EXPECT_EQ(verdict_of(checked, variable), "ok");
      EXPECT_EQ(detail_of(checked, variable), letter + ": is " + names.drives.at(variable));
    }
    EXPECT_EQ(checked.document["drives"], drives);
    const std::string board_shown = detail_of(checked, "GTPATH");
    EXPECT_TRUE(board_shown.starts_with(board.board_dir + " (") && board_shown.ends_with(" (" + names.board + ")"))
        << board_shown;
    EXPECT_NE(detail_of(checked, "TELWARD.FON").find(board.program_dir + "/TELWARD.FON ("), std::string::npos)
        << detail_of(checked, "TELWARD.FON");
  }
  EXPECT_EQ(expected.document["drives"], nlohmann::json::object());
}

// A drive that is not named fails the items whose paths lie on it, naming
// the variable to set; a value that is not an absolute path, or a named
// drive that is not a directory, is a warning of its own.
TEST(CheckPaths, ADriveThatIsNotNamedFailsNamingTheVariable) {
  const auto host = [](const BoardFixture& b) {
    return Names{b.program_dir, b.board_dir, b.log_dir, b.message_dir, {}};
  };
  const struct {
    const char* name;
    std::function<Names(const BoardFixture&)> names;
    std::vector<std::string> failed;
    const char* variable;
    const char* warned;  // the drive's own item, warned; "" for none
  } cases[] = {
      {"LO", [&](const BoardFixture& b) { Names n = host(b); n.log = "E:\\BBS\\LOGS"; return n; },
       {"log directory", "TELWARD.LOG"}, "TELWARD_DRIVE_E", ""},
      {"SM", [&](const BoardFixture& b) { Names n = host(b); n.message = "e:\\bbs\\msgs"; return n; },
       {"message directory", "MESSAGE.CTL"}, "TELWARD_DRIVE_E", ""},
      {"QWXPATH", [&](const BoardFixture& b) { Names n = host(b); n.program = "E:\\TELWARD"; return n; }, {"QWXPATH"},
       "TELWARD_DRIVE_E", ""},
      {"GTPATH", [&](const BoardFixture& b) { Names n = host(b); n.board = "E:\\BBS"; return n; }, {"GTPATH"},
       "TELWARD_DRIVE_E", ""},
      {"no drive named at all",
       [](const BoardFixture&) { return Names{"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", {}}; },
       {"QWXPATH", "GTPATH"}, "TELWARD_DRIVE_C", ""},
      {"a relative value",
       [](const BoardFixture&) {
         return Names{"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", {{"TELWARD_DRIVE_C", "bbs/c"}}};
       },
       {"QWXPATH", "GTPATH"}, "TELWARD_DRIVE_C", "TELWARD_DRIVE_C"},
      {"a named drive that is not a directory",
       [](const BoardFixture& b) {
         return Names{"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS", {{"TELWARD_DRIVE_C", b.root / "none"}}};
       },
       {}, "", "TELWARD_DRIVE_C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    const Checked checked = check_board(board.environment_named(c.names(board)));
    EXPECT_EQ(checked.run.status, 1) << checked.run.out;
    for (const std::string& item : c.failed) {
      EXPECT_EQ(verdict_of(checked, item), "fail") << item << ": " << detail_of(checked, item);
      EXPECT_NE(detail_of(checked, item).find("which is not named"), std::string::npos) << detail_of(checked, item);
      EXPECT_NE(advice_of(checked, item).find(std::string("set ") + c.variable + " to"),
                std::string::npos)
          << item;
    }
    if (*c.warned) {
      EXPECT_EQ(verdict_of(checked, c.warned), "warn") << detail_of(checked, c.warned);
    }
  }
}

}  // namespace
}  // namespace telward
