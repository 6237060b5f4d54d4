// The console's terminal type and its screen at the end (see
// terminal_type_check.h).
#include "check/terminal_type_check.h"

#include <string>

#include "check/shown_text.h"
#include "host/terminal_device.h"

namespace telward {
namespace {

std::string quoted_text(std::string_view text) { return "\"" + shown_host_text(text) + "\""; }

std::string type_text(const TerminalType& type) {
  const TerminalCapabilities& can = type.capabilities;
  const std::string colours = can.colours >= 16 ? std::to_string(can.colours) + " colours"
                              : can.colours >= 8 ? std::to_string(can.colours) + " colours, bright through bold"
                                                 : "no colours";
  const std::string name = type.name.empty() ? "an xterm-like terminal (no terminfo entry read)"
                                             : shown_host_text(type.name) + " (terminfo)";
  return name + ", " + (can.alternate_screen ? "an alternate screen" : "no alternate screen") + ", " + colours;
}

}  // namespace

void add_terminal_type_finding(CheckReport& report, std::string_view requested, const TerminalType& type) {
  nlohmann::json data{{"type", type.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(shown_host_text(type.name))},
                      {"alternate_screen", type.capabilities.alternate_screen},
                      {"colours", type.capabilities.colours},
                      {"virtual_console", type.virtual_console >= 0 ? nlohmann::json(type.virtual_console)
                                                                    : nlohmann::json(nullptr)},
                      {"screen_device", type.screen_device.empty() ? nlohmann::json(nullptr)
                                                                   : nlohmann::json(shown_host_text(type.screen_device))}};
  Verdict verdict = Verdict::ok;
  std::string advice;
  std::string screen;
  std::string why_not;
  if (type.capabilities.alternate_screen) {
    screen = "the screen is given back (the type's alternate screen is left at the end)";
  } else if (type.screen_device.empty()) {
    why_not = "the type has no alternate screen and the console is no Linux virtual console, so there is no vcsa "
              "device to save it through";
  } else if (const std::string problem = screen_device_problem(type.screen_device); problem.empty()) {
    screen = "the screen is given back (saved through " + shown_host_text(type.screen_device) +
             " and written back at the end)";
  } else {
    why_not = "the type has no alternate screen and " + shown_host_text(type.screen_device) +
              " cannot be read and written: " + quoted_text(problem);
    verdict = Verdict::warn;
    advice = "let the board's user read and write " + shown_host_text(type.screen_device) +
             " (root's, mode 600 or 660 with the group tty: a udev rule can give it to a group of the user's), "
             "or take the cleared screen";
  }
  if (!why_not.empty()) screen = "the screen is not given back, the run clears it at the end: " + why_not;
  data["screen_given_back"] = why_not.empty();
  data["why_not"] = why_not.empty() ? nlohmann::json(nullptr) : nlohmann::json(why_not);

  std::string detail = type_text(type) + "; " + screen;
  if (type.requested_unknown) {
    verdict = Verdict::warn;
    detail = quoted_text(requested) + " is not in terminfo, the run takes " + detail;
    advice = "name a terminfo entry (infocmp NAME shows one), such as linux for the Linux console or "
             "xterm-256color" + (advice.empty() ? std::string() : "; " + advice);
  }
  report.data["terminal_type"] = data;
  add_finding(report, verdict, "TELWARD_TERMINAL_TYPE", detail, advice, data);
}

void check_terminal_type(CheckReport& report, const CheckHost& host) {
  const std::string requested = host.environment("TELWARD_TERMINAL_TYPE");
  const std::string path = host.environment("TELWARD_TERMINAL");
  if (host.environment("TELWARD_CONSOLE") == "none") {
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL_TYPE", "not used: TELWARD_CONSOLE is none, nothing is drawn");
    return;
  }
  TerminalDevice device;
  int fd = 1;
  if (!path.empty()) {
    device = open_terminal_device(path);
    fd = device.fd;
  }
  if (fd < 0) {
    add_finding(report, Verdict::ok, "TELWARD_TERMINAL_TYPE", "not used: the console cannot be opened, nothing is drawn");
    return;
  }
  add_terminal_type_finding(report, requested, console_terminal_type(requested, fd));
}

}  // namespace telward
