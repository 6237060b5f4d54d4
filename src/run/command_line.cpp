// The command-line requests.
#include "run/command_line.h"

namespace telward {

std::string_view program_version() { return TELWARD_VERSION; }

std::optional<std::string> command_line_answer(std::string_view first_argument) {
  if (first_argument == "--version") return "telward " + std::string(program_version()) + "\n";
  if (first_argument != "--help") return std::nullopt;
  return "Usage: telward [--help | --version]\n"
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
         "  TELWARD_DELAY_SCALE  pause length factor, 0 or more (default: 1 when\n"
         "                       drawing, 0 when nothing is drawn)\n"
         "  TELWARD_SCREEN_LOG   a file to which screen frames are appended\n"
         "\n"
         "Exit status:\n"
         "  0  the caller's number matched no line of the list\n"
         "  1  it matched a line: refuse the caller\n"
         "  2  nothing was screened: QWXPATH or GTPATH missing, gt.cnf without LO or\n"
         "     SM, or a stop on a failure before any line matched (after a match: 1)\n"
         "Test the status with \"1 or more\" in the logon script.\n"
         "\n"
         "Other arguments are ignored. See the README and telward(1).\n";
}

}  // namespace telward
