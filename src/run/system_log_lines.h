// The run's lines in the system log (TELWARD_SYSLOG=FACILITY): one per
// incident at WARNING, one per stop at ERR, one per screening at INFO.
//
// Every line has one fixed shape, a kind word and key=value pairs in a
// fixed order, so that a pattern (fail2ban's) can anchor on the whole line:
//
//   incident caller="JOHN SMITH" phone="025551234" line=7 node="/N1"
//   screening result=banned matches=2 caller="JOHN SMITH" phone="025551234" node="/N1"
//   stop text="File not found" address="000C:0001" path="C:/BBS/TELWARD.FON" host_path="/srv/bbs/c/BBS/TELWARD.FON" node="/N1"
//
// A text value is always quoted and escaped by log_text (below), so that
// nothing a caller types, or the board's files hold, can end a value early,
// add a key, or begin a line of its own. Numbers (line, matches) and the
// word after result= are ours and never quoted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/system_log.h"
#include "pc/failure.h"
#include "text/caller_record.h"

namespace telward {

// The journal's MESSAGE_ID of each kind of line (journalctl MESSAGE_ID=...).
inline constexpr std::string_view incident_message_id = "fd1748b8980e4876ae4927155f0a40e2";
inline constexpr std::string_view stop_message_id = "6539b2923f2c4f75ac2bd42705b3a843";
inline constexpr std::string_view screening_message_id = "a771fa79f09c432494504f8d9e440390";

// The longest text a value keeps, in bytes before escaping; the rest is
// left out, so that no line grows past what a syslog daemon takes whole.
inline constexpr std::size_t log_value_limit = 512;

// The one escaping of the system log's values: printable ASCII (0x20-0x7E)
// as it is but for the quote and the backslash, which become \" and \\;
// every control byte and every byte above 0x7E as \xHH (upper-case
// digits). The result holds no quote that is not escaped, so a value ends
// only at its closing quote. At most log_value_limit bytes of `bytes`.
std::string log_text(std::string_view bytes);
// log_text in quotes: the form of every text value of a line.
std::string log_value(std::string_view bytes);

// TELWARD_SYSLOG as the run takes it: the facility's code, or nothing
// when unset; a value that names no facility is nothing too, with the
// line for standard error that says so.
struct SystemLogSetting {
  std::optional<int> facility;
  std::string warning;
};
SystemLogSetting read_system_log_setting(std::string_view value);

// The three lines. `node` is the node the logon batch named on the command
// line (such as "/N1"), empty when it named none; `list_line` counts the
// banned-number list's lines from 1.
SystemLogLine incident_log_line(const CallerRecord& caller, std::uint64_t list_line, std::string_view node);
SystemLogLine screening_log_line(const CallerRecord& caller, std::uint64_t matches, std::string_view node);
// `host_path` is where the failure's path lies on this host (empty when it
// names none).
SystemLogLine stop_log_line(const Failure& failure, std::string_view host_path, std::string_view node);

// The run's sender and what every line shares.
struct RunSystemLog {
  SystemLog log;
  std::string node;
};

// Makes the line and sends it, only when the lines are on; never waits and
// never throws (a line that cannot be made or sent is dropped).
template <typename MakeLine>
void send_log_line(RunSystemLog& log, const MakeLine& make_line) noexcept {
  if (!log.log.on()) return;
  try {
    log.log.send(make_line());
  } catch (...) {
  }
}

}  // namespace telward
