// The console's terminal type from terminfo (see terminal_type.h).
#include "host/terminal_type.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "host/console_screen.h"

// Last: terminfo's header defines its capabilities' names as macros.
#include <term.h>

namespace telward {
namespace {

// The virtual consoles' character major; its minors 64 and up are the
// serial lines, which are not consoles of this kind.
constexpr unsigned virtual_console_major = 4;
constexpr unsigned first_serial_minor = 64;
// /dev/console (major 5, minor 1) leads to whichever device the kernel's
// console is.
constexpr unsigned console_major = 5;
constexpr unsigned console_minor = 1;

// The Linux console as terminfo's `linux` entry describes it, for a system
// whose database lacks the entry: no alternate screen, eight colours, bold
// for bright.
constexpr TerminalCapabilities linux_console{
    .alternate_screen = false, .cursor_visibility = true, .colours = 8, .bold = true, .blink = true};

bool has_string(const char* capability) {
  const char* value = ::tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

int virtual_console_of(dev_t device) {
  if (major(device) != virtual_console_major || minor(device) >= first_serial_minor) return -1;
  return static_cast<int>(minor(device));
}

}  // namespace

std::optional<TerminalCapabilities> terminfo_capabilities(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string entry(name);
  // The library keeps a current entry; a lookup of ours must not change
  // it for anyone else, so it is put back and the one read is freed.
  TERMINAL* const before = ::cur_term;
  int found = 0;
  // No descriptor: the lookup only reads the database, it never asks a
  // terminal for its settings.
  if (::setupterm(entry.c_str(), -1, &found) != 0 || found != 1) {  // 0 is OK
    if (::cur_term != before) {
      ::del_curterm(::cur_term);
      ::set_curterm(before);
    }
    return std::nullopt;
  }
  TerminalCapabilities type;
  type.alternate_screen = has_string("smcup") && has_string("rmcup");
  type.cursor_visibility = has_string("civis") && has_string("cnorm");
  const int colours = ::tigetnum("colors");
  type.colours = colours > 0 ? colours : 0;
  type.bold = has_string("bold");
  type.blink = has_string("blink");
  TERMINAL* const read = ::set_curterm(before);
  ::del_curterm(read);
  return type;
}

int virtual_console_number(int fd) {
  struct stat kind {};
  if (fd < 0 || ::fstat(fd, &kind) != 0 || !S_ISCHR(kind.st_mode)) return -1;
  if (major(kind.st_rdev) == console_major && minor(kind.st_rdev) == console_minor) {
#ifdef TIOCGDEV
    unsigned int behind = 0;
    if (::ioctl(fd, TIOCGDEV, &behind) == 0) return virtual_console_of(static_cast<dev_t>(behind));
#endif
    return -1;
  }
  return virtual_console_of(kind.st_rdev);
}

std::string virtual_console_screen_device(int number) {
  if (number < 0) return {};
  return number == 0 ? "/dev/vcsa" : "/dev/vcsa" + std::to_string(number);
}

TerminalType console_terminal_type(std::string_view requested, int fd) {
  TerminalType type;
  type.virtual_console = virtual_console_number(fd);
  bool taken = false;
  if (!requested.empty()) {
    if (const auto found = terminfo_capabilities(requested)) {
      type.name = requested;
      type.capabilities = *found;
      taken = true;
    } else {
      type.requested_unknown = true;
    }
  }
  if (!taken && type.virtual_console >= 0) {
    type.name = "linux";
    type.capabilities = terminfo_capabilities("linux").value_or(linux_console);
  }
  if (!type.capabilities.alternate_screen) type.screen_device = virtual_console_screen_device(type.virtual_console);
  return type;
}

std::string screen_device_problem(const std::string& device) {
  SavedConsoleScreen probe;
  return probe.save(device) ? std::string() : probe.problem();
}

}  // namespace telward
