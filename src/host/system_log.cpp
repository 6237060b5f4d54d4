// POSIX implementation of the system log's sender (see system_log.h).
//
// glibc's syslog(3) is not used: it opens its socket blocking and, when
// the log's queue is full, waits in send() for as long as the daemon does
// not read. libsystemd's sd_journal_send() waits the same way. Both lines
// are plain datagrams, so they are sent here, with MSG_DONTWAIT, on a
// socket of our own that is never connected (each datagram names its
// socket, so a log restarted between two lines is found again).
#include "host/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/robust_io.h"

namespace telward {
namespace {

struct FacilityName {
  std::string_view name;
  int code;
};
constexpr std::array<FacilityName, 12> facility_names = {{
    {"auth", 4 << 3},
    {"authpriv", 10 << 3},
    {"daemon", 3 << 3},
    {"user", 1 << 3},
    {"local0", 16 << 3},
    {"local1", 17 << 3},
    {"local2", 18 << 3},
    {"local3", 19 << 3},
    {"local4", 20 << 3},
    {"local5", 21 << 3},
    {"local6", 22 << 3},
    {"local7", 23 << 3},
}};

bool socket_address(std::string_view path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// One datagram to the socket at `path`, never waiting. The errno, or 0
// when it was taken.
int send_datagram(int fd, std::string_view path, std::string_view bytes) {
  sockaddr_un address;
  if (!socket_address(path, address)) return ENAMETOOLONG;
  for (;;) {
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Nothing listens there: the next socket may.
bool nobody_there(int error) { return error == ENOENT || error == ECONNREFUSED || error == ENOTDIR; }

void append_number(std::string& out, long value) { out += std::to_string(value); }

// The journal's text form of one field: NAME=value and a line feed.
void append_field(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out += '=';
  out.append(value);
  out += '\n';
}

std::string journal_datagram(const SystemLogLine& line, int facility) {
  std::string out;
  append_field(out, "MESSAGE", line.message);
  if (!line.message_id.empty()) append_field(out, "MESSAGE_ID", line.message_id);
  append_field(out, "PRIORITY", std::to_string(static_cast<int>(line.priority)));
  append_field(out, "SYSLOG_FACILITY", std::to_string(facility >> 3));
  append_field(out, "SYSLOG_IDENTIFIER", system_log_ident);
  append_field(out, "SYSLOG_PID", std::to_string(::getpid()));
  for (const auto& [name, value] : line.fields) append_field(out, name, value);
  return out;
}

// As syslog(3) writes it: the priority, the local time, the identifier and
// the process id, and the text.
std::string syslog_datagram(const SystemLogLine& line, int facility) {
  std::string out = "<";
  append_number(out, facility | static_cast<int>(line.priority));
  out += '>';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "Jan  1 00:00:00";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  out += stamp;
  out += ' ';
  out.append(system_log_ident);
  out += '[';
  append_number(out, ::getpid());
  out += "]: ";
  out += line.message;
  return out;
}

}  // namespace

std::optional<int> syslog_facility(std::string_view name) {
  for (const FacilityName& facility : facility_names)
    if (facility.name == name) return facility.code;
  return std::nullopt;
}

std::string_view syslog_facility_names() { return "auth, authpriv, daemon, user, local0 ... local7"; }

SystemLog::SystemLog(int facility) noexcept : facility_(facility) {
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

SystemLog::~SystemLog() {
  if (fd_ >= 0) robust_close(fd_);
}

SystemLog::SystemLog(SystemLog&& other) noexcept : fd_(other.fd_), facility_(other.facility_) { other.fd_ = -1; }

SystemLog& SystemLog::operator=(SystemLog&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) robust_close(fd_);
    fd_ = other.fd_;
    facility_ = other.facility_;
    other.fd_ = -1;
  }
  return *this;
}

bool SystemLog::send(const SystemLogLine& line) noexcept {
  if (fd_ < 0) return false;
  try {
    // A journal that is there but does not take the line now (its queue is
    // full) drops it: the same line at /dev/log would reach the journal
    // too, twice once it reads again.
    const int journal = send_datagram(fd_, journal_socket_path, journal_datagram(line, facility_));
    if (journal == 0) return true;
    if (!nobody_there(journal)) return false;
    return send_datagram(fd_, syslog_socket_path, syslog_datagram(line, facility_)) == 0;
  } catch (...) {
    return false;  // no memory for the datagram: the line is dropped
  }
}

std::string system_log_socket_problem(std::string_view path) {
  sockaddr_un address;
  if (!socket_address(path, address)) return std::strerror(ENAMETOOLONG);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  // Connecting a datagram socket sends nothing; it only finds the listener.
  std::string problem;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) problem = std::strerror(errno);
  robust_close(fd);
  return problem;
}

}  // namespace telward
