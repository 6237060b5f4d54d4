// The DOS node: record locks and probed reads as dosemu2's redirector makes
// them (see dos_node.h).
#include "support/dos_node.h"

#include <fcntl.h>
#include <unistd.h>

namespace telward::support {
namespace {

struct flock region_of(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  region.l_pid = 0;  // required for OFD locks
  return region;
}

}  // namespace

DosNode::DosNode(const std::string& host_path) : fd_(::open(host_path.c_str(), O_RDWR | O_CLOEXEC)) {}

DosNode::~DosNode() {
  if (fd_ >= 0) ::close(fd_);
}

bool DosNode::lock_record(std::uint64_t offset, std::uint64_t length) {
  struct flock region = region_of(F_WRLCK, offset, length);
  return ::fcntl(fd_, F_OFD_SETLK, &region) == 0;
}

void DosNode::unlock_record(std::uint64_t offset, std::uint64_t length) {
  struct flock region = region_of(F_UNLCK, offset, length);
  ::fcntl(fd_, F_OFD_SETLK, &region);
}

bool DosNode::locked_by_another(std::uint64_t offset, std::uint64_t length) const {
  // A write lock asked for conflicts with any lock of another, read or
  // write: what a DOS record lock keeps from every other program.
  struct flock probe = region_of(F_WRLCK, offset, length);
  if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0) return true;  // a probe that fails refuses, as the redirector would
  return probe.l_type != F_UNLCK;
}

std::optional<std::string> DosNode::read_record(std::uint64_t offset, std::uint64_t length) {
  ++reads_;
  if (locked_by_another(offset, length)) {
    ++refused_;
    return std::nullopt;
  }
  std::string bytes(length, '\0');
  const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace telward::support
