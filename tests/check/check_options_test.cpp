// telward-check as a shell user types it: its options and their spellings,
// usage errors that say what was wrong, and a JSON document for every
// command and for every usage error, read back by a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "support/fixtures.h"

namespace telward {
namespace {

using namespace telward::support;
using Env = std::map<std::string, std::string>;

const std::string usage_tail = "\nRun with --help for more information.\n";

TEST(CheckOptions, OptionsUsageErrorsAndTheirJson) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* err;     // standard error, exactly, without usage_tail; nullptr: not looked at
    const char* json_command;  // with --json: the document's "command" (nullptr: null); "" when no document
  } cases[] = {
      {"-V", {"-V"}, 0, "", ""},
      {"--version", {"--version"}, 0, "", ""},
      {"an unknown subcommand", {"frobnicate"}, 2,
       "telward-check: unknown subcommand \"frobnicate\" (the subcommands: setup, list, number, user, caller, log)",
       nullptr},
      {"an unknown option", {"list", "--bogus"}, 2, "telward-check: The following argument was not expected: --bogus",
       "list"},
      {"a missing argument", {"number"}, 2, "telward-check: PHONE is required", "number"},
      {"a date not written as one", {"log", "--since", "1994-3-1"}, 2,
       "telward-check: --since takes a date as YYYY-MM-DD", "log"},
      {"the checklist", {"setup"}, 0, "", "setup"},
      {"the list", {"list"}, 0, "", "list"},
      {"the list normalised", {"list", "--normalised"}, 0, "", "list"},
      {"the list normalized", {"list", "--normalized"}, 0, "", "list"},
      {"a number", {"number", "(02) 555-1234"}, 1, "", "number"},
      {"a user", {"user", "MARY JONES"}, 0, "", "user"},
      {"the caller", {"caller"}, 1, "", "caller"},
      {"the log", {"log"}, 0, "", "log"},
  };
  BoardFixture board;
  write_file(board.log_path(), "");
  const Env env = board.environment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult plain = run_process(telward_check_binary(), env, 60, c.arguments);
    EXPECT_EQ(plain.status, c.status) << plain.err;
    if (c.status == 2) EXPECT_EQ(plain.err, std::string(c.err) + usage_tail);
    else EXPECT_EQ(plain.err, "");
    if (c.json_command && !*c.json_command) continue;  // no document: help and version
    std::vector<std::string> with_json = c.arguments;
    with_json.push_back("--json");
    const ProcessResult json = run_process(telward_check_binary(), env, 60, with_json);
    EXPECT_EQ(json.status, c.status) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << json.out;
    EXPECT_EQ(document["program"], "telward-check");
    EXPECT_EQ(document["exit_status"], c.status);
    if (c.json_command) EXPECT_EQ(document["command"], c.json_command);
    else EXPECT_TRUE(document["command"].is_null()) << document["command"];
    if (c.status == 2) {
      // The error object, and the line on standard error all the same.
      EXPECT_EQ(document["verdict"], "usage");
      EXPECT_EQ(document["error"]["kind"], "usage");
      EXPECT_EQ("telward-check: " + document["error"]["message"].get<std::string>(), c.err);
      EXPECT_EQ(json.err, std::string(c.err) + usage_tail);
    } else {
      EXPECT_TRUE(document["findings"].is_array()) << json.out;
    }
  }
  // The two spellings of the version and of the normalised list say the same.
  EXPECT_EQ(run_process(telward_check_binary(), env, 60, {"-V"}).out,
            run_process(telward_check_binary(), env, 60, {"--version"}).out);
  EXPECT_EQ(run_process(telward_check_binary(), env, 60, {"list", "--normalized"}).out,
            dos_lines({"0299990000", "025551234"}));
}

// What a script reads from the JSON: each path as the host has it and as
// the board wrote it, the number as typed beside its screened form, the
// normalised list's lines.
TEST(CheckOptions, JsonFieldsAScriptCanUse) {
  BoardFixture board;
  board.write_list({"(02) 555-1234", "0299990000"});
  const auto document_of = [](const Env& env, const std::vector<std::string>& arguments) {
    const ProcessResult run = run_process(telward_check_binary(), env, 60, arguments);
    return nlohmann::json::parse(run.out, nullptr, false);
  };
  const auto finding = [](const nlohmann::json& document, const std::string& item) {
    for (const auto& f : document["findings"])
      if (f["item"] == item) return f;
    return nlohmann::json();
  };
  const Env on_drive = board.environment_named({"C:\\PROGRAM", "C:\\BOARD", "C:\\LOGS", "C:\\MSGS",
                                               {{"TELWARD_DRIVE_C", board.root.path},
                                                {"TELWARD_PASS_FLAG", "C:\\PROGRAM\\NODE1.OK"}}});
  const nlohmann::json drive = document_of(on_drive, {"--json"});
  EXPECT_EQ(finding(drive, "gt.cnf")["path"], nlohmann::json({{"host", board.board_dir + "/gt.cnf"},
                                                               {"dos", "C:\\BOARD\\gt.cnf"}}));
  EXPECT_EQ(finding(drive, "TELWARD_PASS_FLAG")["path"],
            nlohmann::json({{"host", board.program_dir + "/NODE1.OK"}, {"dos", "C:\\PROGRAM\\NODE1.OK"}}));
  const nlohmann::json host = document_of(board.environment(), {"setup", "--json"});
  EXPECT_EQ(finding(host, "gt.cnf")["path"], nlohmann::json({{"host", board.board_dir + "/gt.cnf"}, {"dos", nullptr}}));

  const nlohmann::json number = document_of(board.environment(), {"number", "--json", "(02) 555-1234", "02 9999 0000"});
  ASSERT_EQ(number["numbers"].size(), 2u) << number.dump();
  EXPECT_EQ(number["numbers"][0]["input"], "(02) 555-1234");
  EXPECT_EQ(number["numbers"][0]["number"], "025551234");
  EXPECT_EQ(number["numbers"][0]["banned"], false) << "the list's \"(02) 555-1234\" can never match";
  EXPECT_EQ(number["numbers"][1]["input"], "02 9999 0000");
  EXPECT_EQ(number["numbers"][1]["number"], "0299990000");
  EXPECT_EQ(number["numbers"][1]["banned"], true);

  const nlohmann::json normalised = document_of(board.environment(), {"list", "--normalised", "--json"});
  EXPECT_EQ(normalised["normalised"], nlohmann::json({"025551234", "0299990000"}));
  EXPECT_EQ(normalised["path"]["host"], board.program_dir + "/TELWARD.FON");
}

// The settings a shell user gets wrong: a relative QWXPATH or GTPATH warns;
// log fails a log folder that is not there (the run stops on it); the
// screening time is the configured run's, 0 s when nothing is drawn.
TEST(CheckOptions, RelativeFoldersMissingLogFolderAndTheScreeningTime) {
  BoardFixture board;
  const auto items_of = [](const ProcessResult& run) {
    std::map<std::string, nlohmann::json> items;
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    if (document.is_object())
      for (const auto& f : document["findings"]) items[f["item"]] = f;
    return items;
  };
  {
    Env env = board.environment();
    const std::string root = board.root.path;
    env["QWXPATH"] = "program";
    env["GTPATH"] = "board";
    std::vector<std::string> arguments{"-c", "cd " + root + " && exec \"$0\" --json", telward_check_binary()};
    const ProcessResult run = run_process("/bin/sh", env, 60, arguments);
    auto items = items_of(run);
    for (const char* variable : {"QWXPATH", "GTPATH"}) {
      EXPECT_EQ(items[variable]["verdict"], "warn") << variable << ": " << run.out;
      EXPECT_NE(std::string(items[variable].value("detail", "")).find("relative"), std::string::npos);
    }
  }
  {
    Env env = board.environment();
    std::filesystem::remove_all(board.log_dir);
    const ProcessResult log = run_process(telward_check_binary(), env, 60, {"log", "--json"});
    EXPECT_EQ(log.status, 1) << log.out;
    EXPECT_EQ(items_of(log)["log"]["verdict"], "fail") << log.out;
    EXPECT_EQ(run_process(telward_binary(), env).status, 2) << "the run stops on it";
    make_directory(board.log_dir);
    EXPECT_EQ(run_process(telward_check_binary(), env, 60, {"log"}).status, 0) << "not there yet, its folder is";
  }
  const struct {
    const char* console;
    const char* scale;
    bool zero;      // the configured run's hold is 0 s
    bool draws_known;
  } consoles[] = {{"none", "", true, true}, {"ansi", "", false, true}, {"", "", false, false}, {"none", "0.5", false, true}};
  for (const auto& c : consoles) {
    SCOPED_TRACE(std::string(c.console) + " " + c.scale);
    Env env = board.environment();
    env["TELWARD_CONSOLE"] = c.console;
    env["TELWARD_DELAY_SCALE"] = c.scale;
    auto items = items_of(run_process(telward_check_binary(), env, 60, {"--json"}));
    const nlohmann::json& time = items["screening time"];
    ASSERT_TRUE(time.is_object());
    EXPECT_EQ(time["seconds"].get<double>() == 0, c.zero) << time.dump();
    EXPECT_EQ(!time["draws"].is_null(), c.draws_known) << time.dump();
    if (!c.draws_known) {
      EXPECT_EQ(time["seconds_not_drawing"].get<double>(), 0) << time.dump();
    }
  }
}

}  // namespace
}  // namespace telward
