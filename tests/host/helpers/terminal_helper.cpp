// Draws the known screen on the terminal it runs in through the host
// console, then holds it in short pauses until the file "go" appears in the
// handshake directory (argument 1) or a stop signal ends it. It announces
// itself by writing its process id to "ready" there. It draws as the
// terminal type TELWARD_TERMINAL_TYPE names, as the run does; argument 2,
// when given, stands in for the console's vcsa device.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "helpers/known_screen.h"
#include "host/host_console.h"
#include "host/host_time.h"
#include "host/terminal_type.h"

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string dir = argv[1];
  telward::Screen screen;
  telward::support::draw_known_screen(screen);

  telward::HostConsoleSettings settings;
  settings.output = telward::ConsoleOutput::ansi;
  if (const char* log = std::getenv("TELWARD_SCREEN_LOG")) settings.screen_log_path = log;
  const char* type = std::getenv("TELWARD_TERMINAL_TYPE");
  settings.terminal_type = telward::console_terminal_type(type != nullptr ? type : "", 1);
  if (argc > 2) settings.terminal_type.screen_device = argv[2];
  telward::HostConsole host;
  telward::start_host_console(host, screen, settings, [](std::uint32_t) { return false; });
  telward::host_flush(host);

  const std::string ready = dir + "/ready";
  if (FILE* file = std::fopen((ready + ".part").c_str(), "w")) {
    std::fprintf(file, "%d\n", static_cast<int>(::getpid()));
    std::fclose(file);
    std::rename((ready + ".part").c_str(), ready.c_str());
  }
  const std::string go = dir + "/go";
  for (int i = 0; i < 3000 && ::access(go.c_str(), F_OK) != 0; ++i) telward::host_sleep(0.01);
  telward::stop_host_console(host, 0);
  return 0;
}
