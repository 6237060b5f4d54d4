// telward-check's TELWARD_TERMINAL_TYPE item: the type the run takes for
// its console, and whether the sysop's screen is given back at the end and
// why not, in the checklist and in the JSON document.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "check/setup_check.h"
#include "check/terminal_type_check.h"
#include "support/board_fixture.h"
#include "support/console_screen_bytes.h"

namespace telward {
namespace {

using namespace telward::support;

// Checks the TELWARD_TERMINAL_TYPE finding by two routes. The first two tests build a board
// environment, run the whole of check_setup over a lookup function and pick the finding out of the
// report; the last one fills a TerminalType by hand and passes it straight to
// add_terminal_type_finding, so a plain file can take the place of a console device. Verdict,
// wording and the screen_given_back value are compared, since the report carries the outcome both
// as text and as data.
const Finding* terminal_type_item(const CheckReport& report) {
  // The pointer returned refers into the report's own findings, so the report has to outlive it.
  for (const Finding& finding : report.findings)
    if (finding.item == "TELWARD_TERMINAL_TYPE") return &finding;
  return nullptr;
}

TEST(CheckTerminalType, TheTypeAndTheScreenOnTheNamedTerminal) {
  // Opened once, outside the loop, so that the device name stays valid for each case.
  PseudoTerminal pty;
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    Verdict verdict;
    const char* detail;  // a part of it
    bool given_back;
  };
  const Case cases[] = {
      {"unset", {}, Verdict::ok, "an xterm-like terminal (no terminfo entry read), an alternate screen", true},
      {"xterm-256color", {{"TELWARD_TERMINAL_TYPE", "xterm-256color"}}, Verdict::ok,
       "xterm-256color (terminfo), an alternate screen, 256 colours; the screen is given back", true},
      {"linux on a pseudo-terminal", {{"TELWARD_TERMINAL_TYPE", "linux"}}, Verdict::ok,
       "linux (terminfo), no alternate screen, 8 colours, bright through bold; the screen is not given back, the run "
       "clears it at the end: the type has no alternate screen and the console is no Linux virtual console",
       false},
      {"unknown", {{"TELWARD_TERMINAL_TYPE", "vt52x"}}, Verdict::warn,
       "\"vt52x\" is not in terminfo, the run takes an xterm-like terminal", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardFixture board;
    auto env = board.environment();
    // With TELWARD_CONSOLE at none the item only says "not used", as the next test shows, so a
    // value brought by the board must go first.
    env.erase("TELWARD_CONSOLE");
    env["TELWARD_TERMINAL"] = pty.device;
    for (const auto& [name, value] : c.variables) env[name] = value;
    // A variable that is not in the map reads as an empty string. The lambda holds env by
    // reference, so it sees the changes made above.
    const CheckReport report = check_setup(CheckHost{[&env](std::string_view name) {
      const auto found = env.find(std::string(name));
      return found == env.end() ? std::string() : found->second;
    }});
    const Finding* item = terminal_type_item(report);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->verdict, c.verdict);
    EXPECT_NE(item->detail.find(c.detail), std::string::npos) << item->detail;
    EXPECT_EQ(report.data.at("terminal_type").at("screen_given_back"), c.given_back);
    // why_not must be there in each case, as at() throws on a missing key: null for
    // xterm-256color, a reason for linux on the pseudo-terminal.
    EXPECT_EQ(item->data.at("why_not").is_null(), c.given_back);
    // Parsing the rendered text back shows that it is well-formed JSON, as parse throws otherwise.
    const nlohmann::json document = nlohmann::json::parse(render_json(report, "test"));
    EXPECT_EQ(document.at("terminal_type").at("screen_given_back"), c.given_back) << "in the JSON document too";
  }
}

TEST(CheckTerminalType, NotUsedWhenNothingIsDrawn) {
  BoardFixture board;
  auto env = board.environment();
  env["TELWARD_CONSOLE"] = "none";
  const CheckReport report = check_setup(CheckHost{[&env](std::string_view name) {
    const auto found = env.find(std::string(name));
    return found == env.end() ? std::string() : found->second;
  }});
  const Finding* item = terminal_type_item(report);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->verdict, Verdict::ok);
  EXPECT_EQ(item->detail, "not used: TELWARD_CONSOLE is none, nothing is drawn");
}

// A virtual console's screen device, stood in for by a file: one the run
// may read and write gives the screen back; one it may not is a warning
// that says why and what to do.
TEST(CheckTerminalType, VirtualConsoleScreenDevice) {
  ScratchDir dir;
  write_file(dir / "vcsa3", console_screen_bytes(25, 80, 0, 0));
  TerminalType type;
  type.name = "linux";
  type.capabilities = TerminalCapabilities{
      .alternate_screen = false, .cursor_visibility = true, .colours = 8, .bold = true, .blink = true};
  type.virtual_console = 3;

  type.screen_device = dir / "vcsa3";
  CheckReport saved;
  add_terminal_type_finding(saved, "", type);
  ASSERT_EQ(saved.findings.size(), 1u);
  EXPECT_EQ(saved.findings[0].verdict, Verdict::ok);
  // The / binds tighter than the +, so the path is joined first and then appended to the message.
  EXPECT_NE(saved.findings[0].detail.find("the screen is given back (saved through " + dir / "vcsa3"),
            std::string::npos)
      << saved.findings[0].detail;
  EXPECT_EQ(saved.data.at("terminal_type").at("virtual_console"), 3);
  EXPECT_EQ(read_file(dir / "vcsa3"), console_screen_bytes(25, 80, 0, 0)) << "the check writes nothing";

  // This file is never created, so opening it fails with the system's "No such file or directory";
  // the rest of the type stays as in the first half.
  type.screen_device = dir / "vcsa4";
  CheckReport unsaved;
  add_terminal_type_finding(unsaved, "", type);
  ASSERT_EQ(unsaved.findings.size(), 1u);
  // A screen that is not given back is no warning by itself: linux on the pseudo-terminal above
  // gets ok. Here there is a virtual console, but its device cannot be used.
  EXPECT_EQ(unsaved.findings[0].verdict, Verdict::warn);
  EXPECT_NE(unsaved.findings[0].detail.find("cannot be read and written: \"No such file or directory\""),
            std::string::npos)
      << unsaved.findings[0].detail;
  EXPECT_NE(unsaved.findings[0].advice.find("let the board's user read and write"), std::string::npos);
  EXPECT_EQ(unsaved.data.at("terminal_type").at("screen_given_back"), false);
}

}  // namespace
}  // namespace telward
