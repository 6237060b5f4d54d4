// A node of the DOS board, as dosemu2's drive redirector puts a DOS
// program's file calls on the host: a record lock (INT 21h, AH=5Ch) is an
// open-file-description write lock (F_OFD_SETLK) on that region of the host
// file, held for as long as the DOS program holds its lock; and before every
// DOS read of a region the redirector probes it with F_OFD_GETLK and refuses
// the read ("access denied") when another holds a lock there.
//
// Each node has an open file description of its own, so a node in the
// test's own process meets the run's locks as one in another process would:
// OFD locks conflict between descriptions, whoever holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace telward::support {

class DosNode {
 public:
  // Opens the host file for reading and writing, as the redirector opens a
  // DOS program's file. The file must exist.
  explicit DosNode(const std::string& host_path);
  ~DosNode();
  DosNode(const DosNode&) = delete;
  DosNode& operator=(const DosNode&) = delete;

  bool opened() const { return fd_ >= 0; }
  // The DOS program locks `length` bytes at `offset` (0: to the end and
  // beyond, the whole file from 0). False when another holds a lock on any
  // of them (DOS: a lock violation), and nothing is locked.
  bool lock_record(std::uint64_t offset, std::uint64_t length);
  // Lets go of the record lock again.
  void unlock_record(std::uint64_t offset, std::uint64_t length);
  // A DOS read of `length` bytes at `offset`: the region probed first, the
  // bytes read when no other holds a lock on it; none when refused, and
  // then the refusal is counted.
  std::optional<std::string> read_record(std::uint64_t offset, std::uint64_t length);
  // Whether another holds a lock on any of the bytes (the probe alone).
  bool locked_by_another(std::uint64_t offset, std::uint64_t length) const;
  // Reads this node refused since it opened.
  int refused_reads() const { return refused_; }
  // Reads it made.
  int reads() const { return reads_; }

 private:
  int fd_ = -1;
  int refused_ = 0;
  int reads_ = 0;
};

}  // namespace telward::support
