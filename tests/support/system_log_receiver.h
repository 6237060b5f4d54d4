// A socket of the test's own that stands in for the system log (/dev/log)
// or the journal's socket: it receives the datagrams a run sends, or, with
// its queue filled and never read, takes none.
#pragma once

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace telward::support {

struct LogReceiver {
  ScratchDir dir;
  std::string path;  // the bound socket
  int fd = -1;
  std::vector<int> fillers;  // the senders that filled the queue, kept open

  LogReceiver();
  ~LogReceiver();
  LogReceiver(const LogReceiver&) = delete;
  LogReceiver& operator=(const LogReceiver&) = delete;

  // Every datagram waiting now, in the order sent; waits for none.
  std::vector<std::string> take();
  // Sends datagrams from senders of the test's own until a new sender is
  // refused at once: the queue is full, and stays so while nothing reads.
  // False when it could not be filled.
  bool fill_queue();
};

// The launcher that runs a program in a private mount namespace whose
// /dev/log is the socket `dev_log` and whose journal socket
// (/run/systemd/journal/socket) is `journal`; an empty path leaves that
// one absent. Its arguments before the program's own.
std::vector<std::string> private_log_arguments(const std::string& dev_log, const std::string& journal,
                                               const std::string& program);
inline std::string private_log_launcher() { return TELWARD_PRIVATE_LOG; }
// The launcher's status when the namespace could not be made (not root, no
// unshare): the test is skipped, not failed.
constexpr int private_log_unavailable = 125;

}  // namespace telward::support
