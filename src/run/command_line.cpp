// The command-line requests and the usage error.
#include "run/command_line.h"

#include "text/text.h"

namespace telward {
namespace {

std::string usage_text() {
  return "Usage: telward [-h | --help | -V | --version]\n"
         "\n"
         "Screens the caller who is logging on against the sysop's list of banned\n"
         "phone numbers. The board's logon script starts it once per caller; it reads\n"
         "the caller from the board's files, compares the caller's phone number with\n"
         "every line of TELWARD.FON, reports each match in TELWARD.LOG and as a\n"
         "message to the sysop, and draws its progress on the console.\n"
         "\n"
         "Environment:\n"
         "  QWXPATH              TELWARD's directory (TELWARD.FON, TELWARD.DUP)\n"
         "  GTPATH               the board's directory (gt.cnf, gtuser.bbs, _user.ctl,\n"
         "                       SCHEDULE.BBS, NODELIST.BBS)\n"
         "  TELWARD_CONSOLE      auto (default), ansi or none\n"
         "  TELWARD_TERMINAL     the terminal device to draw on, such as /dev/tty1\n"
         "                       (default: standard output)\n"
         "  TELWARD_TERMINAL_TYPE\n"
         "                       its terminfo type (default: linux on a Linux\n"
         "                       console, else an xterm-like terminal)\n"
         "  TELWARD_DELAY_SCALE  pause length factor, 0 or more (default: 1 when\n"
         "                       drawing, 0 when nothing is drawn)\n"
         "  TELWARD_SCREEN_LOG   a file to which screen frames are appended\n"
         "  TELWARD_DRIVE_C      the host folder of the board's drive C: in its DOS\n"
         "                       emulator (likewise TELWARD_DRIVE_A to TELWARD_DRIVE_Z)\n"
         "  TELWARD_CURRENT_DRIVE\n"
         "                       the drive of a path without a letter (default: C)\n"
         "  TELWARD_PASS_FLAG    a file made only for a clean caller (status 0)\n"
         "  TELWARD_LOCK_WAIT    the longest wait for a lock, in seconds (default: 10)\n"
         "  TELWARD_SYSLOG       a facility (auth, daemon, local0 ...): a line per\n"
         "                       incident, stop and screening to the system log\n"
         "\n"
         "Exit status:\n"
         "  0  the caller's number matched no line of the list\n"
         "  1  it matched a line: refuse the caller\n"
         "  2  nothing was screened: an unknown option, QWXPATH or GTPATH missing,\n"
         "     gt.cnf without LO or SM, or a stop on a failure before any line\n"
         "     matched (after a match: 1)\n"
         "Test the status with \"1 or more\" in the logon script.\n"
         "\n"
         "Arguments that do not begin with - (a node number) are ignored; any\n"
         "other option is a usage error (status 2). See the README and telward(1).\n";
}

}  // namespace

std::string_view program_version() { return TELWARD_VERSION; }

CommandLineRequest read_command_line(std::span<const char* const> arguments) {
  CommandLineRequest request;
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (!text.starts_with('-')) {
      // A node number or /N1 from a logon batch: only the system log's lines name it.
      if (request.node.empty()) request.node = text;
      continue;
    }
    const bool help = text == "-h" || text == "--help";
    const bool version = text == "-V" || text == "--version";
    if (!help && !version)
      return {CommandLineRequest::Kind::usage_error,
              "telward: unknown option \"" + escape_unprintable(text) +
                  "\": nothing was screened (telward takes only -h, --help, -V or --version)\n"};
    if (request.kind == CommandLineRequest::Kind::screen) {
      request.kind = CommandLineRequest::Kind::answer;
      request.text = help ? usage_text() : "telward " + std::string(program_version()) + "\n";
    }
  }
  return request;
}

}  // namespace telward
