// The system log's stand-in (see system_log_receiver.h).
#include "support/system_log_receiver.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telward::support {
namespace {

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
  return address;
}

}  // namespace

LogReceiver::LogReceiver() : path(dir / "log") {
  fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A small receive buffer, so that a queue that nobody reads fills soon.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const sockaddr_un address = address_of(path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    fd = -1;
  }
}

LogReceiver::~LogReceiver() {
  for (const int filler : fillers) ::close(filler);
  if (fd >= 0) ::close(fd);
}

std::vector<std::string> LogReceiver::take() {
  std::vector<std::string> datagrams;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) break;
    datagrams.emplace_back(buffer.data(), static_cast<std::size_t>(got));
  }
  return datagrams;
}

bool LogReceiver::fill_queue() {
  const sockaddr_un address = address_of(path);
  const auto send_one = [&](int sender) {
    return ::sendto(sender, "filler", 6, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
                    sizeof address) == 6;
  };
  // One sender's own buffer may run out before the queue does: each new
  // sender goes on until the queue itself refuses a sender's first datagram.
  for (int round = 0; round < 256; ++round) {
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) return false;
    fillers.push_back(sender);
    if (!send_one(sender)) return errno == EAGAIN;
    while (send_one(sender)) {
    }
    if (errno != EAGAIN) return false;
  }
  return false;
}

std::vector<std::string> private_log_arguments(const std::string& dev_log, const std::string& journal,
                                               const std::string& program) {
  return {dev_log.empty() ? "-" : dev_log, journal.empty() ? "-" : journal, "--", program};
}

}  // namespace telward::support
