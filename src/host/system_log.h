// The system log: the facility names the sysop may choose, and the one
// socket that hands lines to the journal or to /dev/log.
//
// Who owns what: docs/architecture.md (the system log's datagram socket).
// It never waits: the socket does not block, a line that cannot be handed
// over at once (no log, a log that does not read, a full queue) is dropped,
// and nothing it meets becomes a failure of the run.
//
// Why not the libraries: glibc's syslog(3) writes on a blocking socket, and
// so does libsystemd's sd_journal_send (its one shared socket is made
// without O_NONBLOCK and sent on with MSG_NOSIGNAL alone), so a journal
// whose queue is full would hold the caller's logon. The journal's native
// protocol is a datagram of FIELD=value lines, sent here with MSG_DONTWAIT.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telward {

// Where the lines go: the journal's native socket when it is there (the
// journal passes them on to a syslog daemon that reads from it), else the
// classic syslog socket.
inline constexpr std::string_view journal_socket_path = "/run/systemd/journal/socket";
inline constexpr std::string_view syslog_socket_path = "/dev/log";

// The identifier every line carries, with the process id.
inline constexpr std::string_view system_log_ident = "telward";

// syslog(3)'s priorities of the three kinds of line.
enum class LogPriority : int { err = 3, warning = 4, info = 6 };

// The facility's code (its number shifted left by 3, as LOG_AUTH is) for
// one of the names auth, authpriv, daemon, user, local0 ... local7,
// exactly as written; empty for any other text.
std::optional<int> syslog_facility(std::string_view name);

// The names syslog_facility takes, for messages ("auth, authpriv, ...").
std::string_view syslog_facility_names();

// One line: the text every syslog daemon shows, and for the journal its
// message id (32 lower-case hexadecimal digits) and fields of the line's
// own ("TELWARD_PHONE", value). Neither text nor values may hold a line
// feed: the journal's form here is its text form.
struct SystemLogLine {
  LogPriority priority = LogPriority::info;
  std::string_view message_id;
  std::string message;
  std::vector<std::pair<std::string_view, std::string>> fields;
};

// The sender. Default-made, and after a failed open, it sends nothing.
class SystemLog {
 public:
  SystemLog() = default;
  // Opens a datagram socket that never blocks, for lines at `facility`
  // (a code of syslog_facility). A socket that cannot be made leaves the
  // sender off, silently: the log is never the run's reason to stop.
  explicit SystemLog(int facility) noexcept;
  ~SystemLog();
  SystemLog(SystemLog&& other) noexcept;
  SystemLog& operator=(SystemLog&& other) noexcept;
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  bool on() const noexcept { return fd_ >= 0; }

  // Hands the line to the journal, or, when its socket is absent or no one
  // listens on it, to /dev/log as "<PRI>Mmm dd hh:mm:ss telward[PID]: text".
  // True when one of them took it; false when it was dropped. Never waits,
  // never throws, allocates only for the datagram (a refused allocation
  // drops the line).
  bool send(const SystemLogLine& line) noexcept;

 private:
  int fd_ = -1;
  int facility_ = 0;
};

// Whether a datagram socket at `path` takes lines now: "" when a socket
// listens there, else why not in the system's words ("No such file or
// directory", "Connection refused"). Waits for nothing.
std::string system_log_socket_problem(std::string_view path);

}  // namespace telward
