// POSIX implementation of the host file layer (see files.h for the contract).
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/host_time.h"
#include "host/line_scan.h"
#include "host/robust_io.h"
#include "host/stop_signals.h"

namespace telward {
namespace {

constexpr std::size_t read_block_size = 64 * 1024;

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_or_absent(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

[[noreturn]] void raise_errno(int error_number, Operation operation, const std::string& path,
                              std::string_view dos_path) {
  const bool directory_missing = error_number == ENOENT && !is_directory(parent_folder(path));
  // A socket refuses to open (ENXIO), and so may a device: what stands in a
  // board file's place is the fault, not a drive that is not ready.
  const bool device_error = error_number == ENXIO || error_number == ENODEV || error_number == ENOMEDIUM;
  const std::string_view text = device_error && !is_regular_or_absent(path)
                                    ? stop_text::access_error
                                    : stop_text_for_errno(error_number, directory_missing);
  raise_failure(text, operation, dos_path, path);
}

// A failing call on an open file.
[[noreturn]] void raise_on(const FileHandle& file, int error_number, Operation operation) {
  raise_failure(stop_text_for_errno(error_number), operation, file.formed(), file.path());
}

// A board file is a regular file. A directory opens for reading without
// complaint and fails only at the first read, a FIFO (opened without
// waiting) would hold every read until a writer came, a device gives bytes
// without end: each is refused at the open, where a file is expected.
void refuse_unless_regular(const FileHandle& file, Operation operation) {
  struct stat info;
  if (::fstat(file.fd(), &info) != 0) raise_on(file, errno, operation);
  if (!S_ISREG(info.st_mode)) raise_failure(stop_text::access_error, operation, file.formed(), file.path());
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// What a listing found: the entries of a directory that equal a name
// without regard to ASCII case, in byte order (none when none does), or the
// errno of a listing that failed (the entries read before it are kept).
struct ListedEntries {
  std::vector<std::string> names;
  int error = 0;
};

ListedEntries list_entries_ignoring_case(const std::string& directory, std::string_view name) {
  ListedEntries found;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) {
    // A directory that went away since the walk found it holds nothing.
    if (errno != ENOENT && errno != ENOTDIR) found.error = errno;
    return found;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      // The end of the listing leaves errno alone; a failed read sets it,
      // and then the name may well be among the entries not read.
      found.error = errno;
      break;
    }
    if (ascii_equal_ignoring_case(entry->d_name, name)) found.names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  std::sort(found.names.begin(), found.names.end());
  return found;
}

// 0 when there is an entry at the path, else the errno of the look.
int entry_look(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

// Every open is made without waiting: a FIFO in a board file's place would
// otherwise hold the open until a writer came. O_NONBLOCK stays set on the
// regular files that pass refuse_unless_regular, where it changes nothing
// (their reads and writes never wait for a peer, and a lock wait is fcntl's
// own).
int open_retrying(const std::string& path, int flags, mode_t mode = 0666) {
  return robust_open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
}

// Every byte written, or the failure raised (a write that takes nothing is
// "Disk full"). A write that the system cut short (a full disk, a file size
// limit) and could not finish is taken back to the file's size before it,
// so that the file never keeps part of the lines written together.
void write_all(FileHandle& file, const char* bytes, std::size_t count, Operation operation) {
  struct stat before;
  if (::fstat(file.fd(), &before) != 0) raise_on(file, errno, operation);
  const WriteAllResult result = telward::write_all(file.fd(), bytes, count);
  if (result.error == 0) return;
  if (result.written > 0) robust_ftruncate(file.fd(), before.st_size);
  raise_on(file, result.error, operation);
}

// Where appending to a text file begins: its size once an end-of-file mark
// left by an editor within its last 128 bytes is cut off (text appended
// takes the mark's place, and what lay behind it goes), and whether the
// last byte before that place ends a line. A line cut short by a stopped run
// or a full disk has no ending, and what is appended after it must not join
// it. One read of the tail answers both.
struct AppendPlace {
  std::uint64_t end = 0;
  bool ended = true;  // the file is empty, or its last line has its ending
};

AppendPlace cut_end_mark(const FileHandle& file, Operation operation) {
  const int fd = file.fd();
  struct stat info;
  if (::fstat(fd, &info) != 0) raise_on(file, errno, operation);
  if (info.st_size == 0) return {};
  // The last 128 bytes, where a mark counts, and the byte before them.
  const off_t tail_length = std::min<off_t>(info.st_size, 129);
  char tail[129];
  const ssize_t got = robust_pread(fd, tail, static_cast<std::size_t>(tail_length), info.st_size - tail_length);
  if (got < 0) raise_on(file, errno, operation);
  // Fewer bytes than the size promised: the file shrank meanwhile, and
  // neither the mark nor the last line's ending can be told.
  if (got < tail_length) raise_failure(stop_text::input_past_end, operation, file.formed(), file.path());
  const auto read = static_cast<std::size_t>(got);
  const std::size_t window = tail_length == 129 ? 1 : 0;  // where the last 128 bytes begin in `tail`
  const auto ended_before = [&](std::size_t at) {
    return at == 0 ? tail_length < 129 : at <= read && (tail[at - 1] == '\r' || tail[at - 1] == '\n');
  };
  const void* mark = read > window ? std::memchr(tail + window, 0x1A, read - window) : nullptr;
  if (mark == nullptr)
    return {static_cast<std::uint64_t>(info.st_size), ended_before(static_cast<std::size_t>(tail_length))};
  const auto at = static_cast<std::size_t>(static_cast<const char*>(mark) - tail);
  const off_t cut = info.st_size - tail_length + static_cast<off_t>(at);
  if (robust_ftruncate(fd, cut) != 0) raise_on(file, errno, operation);
  return {static_cast<std::uint64_t>(cut), ended_before(at)};
}

// The lock region of a shared file's content: every byte below its marks.
constexpr std::uint64_t content_length = file_marks_start;

// The region of `length` bytes from `start` (0: to the end of the file and
// beyond, however far it grows), to lock (F_WRLCK) or release (F_UNLCK).
struct flock region_from(short type, std::uint64_t start, std::uint64_t length = 0) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(start);
  region.l_len = static_cast<off_t>(length);
  region.l_pid = 0;  // required for OFD locks
  return region;
}

// Releases the open file description's lock on the region from `start` on;
// gives 0 or the errno.
int release_region(int fd, std::uint64_t start, std::uint64_t length = 0) {
  struct flock region = region_from(F_UNLCK, start, length);
  return robust_lock(fd, F_OFD_SETLK, region) == 0 ? 0 : errno;
}

// When a wait for a lock begun now must end, by the monotonic clock.
double lock_deadline() { return monotonic_seconds() + file_rules().lock_wait; }

// What a wait for a lock came to: granted (0), held by another past the
// deadline, or refused by the system with its errno.
struct LockWait {
  int error = 0;
  bool timed_out = false;
};

// Takes the open file description's write lock on the region from `start`
// on, waiting for it until `deadline`. Tried at once; when another holds it,
// waited for with one blocking F_OFD_SETLKW, so that the kernel queues this
// run and grants the lock as soon as it is free, which WaitDeadline cuts
// short at the deadline (a blocking wait alone would wait without end for a
// DOS node that keeps its record locked). Without a timer to cut it short
// the lock is tried every 10 ms instead. A stop signal during the wait ends
// the process (its handler's doing).
LockWait wait_for_region(int fd, std::uint64_t start, double deadline, std::uint64_t length = 0) {
  struct flock region = region_from(F_WRLCK, start, length);
  if (robust_lock(fd, F_OFD_SETLK, region) == 0) return {};
  if (errno != EAGAIN && errno != EACCES) return {errno, false};
  const double left = deadline - monotonic_seconds();
  if (left <= 0) return {EACCES, true};
  const WaitDeadline cut_short(left);
  for (;;) {
    region = region_from(F_WRLCK, start, length);
    if (cut_short.armed()) {
      if (::fcntl(fd, F_OFD_SETLKW, &region) == 0) return {};
      if (errno != EINTR) return {errno, false};
    } else {
      host_sleep(0.01);
      if (robust_lock(fd, F_OFD_SETLK, region) == 0) return {};
      if (errno != EAGAIN && errno != EACCES) return {errno, false};
    }
    if (monotonic_seconds() >= deadline) return {EACCES, true};
  }
}

// A wait that did not end in the lock, raised: past the deadline
// "Permission denied", with a note that names the wait and its variable.
void raise_unless_granted(const FileHandle& file, const LockWait& wait) {
  if (wait.error == 0) return;
  if (!wait.timed_out) raise_on(file, wait.error, Operation::lock_records);
  Failure failure{std::string(stop_text_for_errno(wait.error)), Operation::lock_records, 0, file.formed(), {}};
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", file_rules().lock_wait);
  failure.note = "another program held the lock for more than " + std::string(seconds) +
                 " s (TELWARD_LOCK_WAIT); nothing was lost, the next run takes it up";
  throw failure;
}

// True when the path still names the file open on `file`: a run that held
// its lock may have deleted it (and another created a new one) meanwhile.
bool still_at_path(const FileHandle& file) {
  struct stat opened, named;
  if (::fstat(file.fd(), &opened) != 0) raise_on(file, errno, Operation::lock_records);
  if (::stat(file.path().c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    raise_on(file, errno, Operation::lock_records);
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the file at the path and takes its lock into `held`: waiting for it
// (the file made when missing), or only when it is free (a missing file is
// absent, a held one refused). A file deleted by the run that held it is
// opened again, so the lock granted is always that of the file at the path.
LockAttempt lock_at_path(FileHandle& held, std::string_view dos_path, bool wait, bool create = true) {
  const Operation open_operation = wait ? Operation::open_append : Operation::open_read;
  const std::string path = host_path(dos_path, open_operation);
  const int flags = wait && create ? (O_RDWR | O_CREAT | O_APPEND | O_NOCTTY) : (O_RDWR | O_NOCTTY);
  const double deadline = lock_deadline();
  for (;;) {
    const int fd = open_retrying(path, flags);
    if (fd < 0) {
      if (!(wait && create) && (errno == ENOENT || errno == ENOTDIR)) return LockAttempt::absent;
      raise_errno(errno, open_operation, path, dos_path);
    }
    FileHandle file(fd, path, std::string(dos_path));
    refuse_unless_regular(file, open_operation);
    if (wait) {
      raise_unless_granted(file, wait_for_region(fd, 0, deadline, content_length));
    } else {
      struct flock whole = region_from(F_WRLCK, 0, content_length);
      if (robust_lock(fd, F_OFD_SETLK, whole) != 0) {
        if (errno == EAGAIN || errno == EACCES) return LockAttempt::refused;
        raise_on(file, errno, Operation::lock_records);
      }
    }
    if (still_at_path(file)) {
      held = std::move(file);
      return LockAttempt::granted;
    }
  }
}

}  // namespace

// ---- The rules of the run's file operations ------------------------------

namespace {

// Set at the start (use_file_rules); read only afterwards, so that every
// thread may look paths up and wait for locks.
FileRules rules_in_use;

}  // namespace

void use_file_rules(const FileRules& rules) { rules_in_use = rules; }

const FileRules& file_rules() { return rules_in_use; }

// ---- Paths ---------------------------------------------------------------

namespace {

// The folder that `resolved` (a path up to and with its last "/", or
// nothing for the working directory) names, as a stop shows it.
std::string folder_named(const std::string& resolved) {
  if (resolved.empty()) return ".";
  return resolved.size() > 1 ? resolved.substr(0, resolved.size() - 1) : resolved;
}

}  // namespace

HostPathLookup look_up_host_path(std::string_view dos_path) {
  HostPathLookup lookup;
  std::string path = formed_path(dos_path);
  if (const char drive = path_on_drive(rules_in_use.drives, dos_path)) {
    path = on_drive_folder(rules_in_use.drives, path, drive);
    if (path.empty()) {
      lookup.unnamed_drive = drive;
      return lookup;
    }
  }
  // The usual path exists exactly as written: one look instead of one for
  // every component.
  if (path.empty() || entry_look(path) == 0) {
    lookup.path = std::move(path);
    return lookup;
  }

  std::string& resolved = lookup.path;
  std::size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool resolving = true;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + start, end - start);
    const bool last = end == path.size();
    if (!component.empty() && component != "." && component != ".." && resolving) {
      const std::string as_written = resolved + std::string(component);
      const int look = entry_look(as_written);
      if (look == ENOENT) {
        const ListedEntries found = list_entries_ignoring_case(resolved, component);
        if (found.error != 0) {
          lookup.error = found.error;
          lookup.unlisted_folder = folder_named(resolved);
          lookup.path += std::string_view(path).substr(start);
          return lookup;
        }
        if (!found.names.empty()) {
          resolved += found.names.front();
        } else {
          resolved += component;
          resolving = false;  // nothing below a missing entry can exist
        }
      } else {
        // There, or not to be looked at (a file on the way, a directory
        // that may not be searched): the open says which.
        resolved += component;
        resolving = look == 0;
      }
    } else {
      resolved += component;
    }
    if (last) break;
    resolved += '/';
    start = end + 1;
  }
  return lookup;
}

std::string host_path(std::string_view dos_path, Operation operation) {
  HostPathLookup lookup = look_up_host_path(dos_path);
  if (lookup.unnamed_drive != 0) {
    const std::string drive = std::string(1, lookup.unnamed_drive) + ":";
    Failure failure{std::string(stop_text::path_not_found), operation, 0, std::string(dos_path), {}};
    failure.note = "drive " + drive + " is not named: set " + drive_variable(lookup.unnamed_drive) +
                   " to the host folder of the board's " + drive + " drive";
    throw failure;
  }
  if (lookup.error != 0) {
    Failure failure{std::string(stop_text_for_errno(lookup.error)), operation, 0, std::string(dos_path), {}};
    failure.host_path = lookup.path;
    failure.note = "the folder " + lookup.unlisted_folder + " cannot be listed";
    throw failure;
  }
  return std::move(lookup.path);
}

bool file_exists(std::string_view dos_path) {
  const std::size_t nul = dos_path.find('\0');
  if (nul != std::string_view::npos) dos_path = dos_path.substr(0, nul);
  if (dos_path.empty()) return false;
  const std::string path = host_path(dos_path, Operation::open_read);
  const int fd = open_retrying(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) {
    // Only a path that is not there is absent; a file that could not be
    // opened may well be there, and its reports must not be taken for none.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    raise_errno(errno, Operation::open_read, path, dos_path);
  }
  const FileHandle file(fd, path, std::string(dos_path));
  struct stat info;
  if (::fstat(fd, &info) != 0) raise_on(file, errno, Operation::open_read);
  return !S_ISDIR(info.st_mode);
}

bool file_is_empty(std::string_view dos_path) {
  const std::string path = host_path(dos_path, Operation::open_read);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) raise_errno(errno, Operation::open_read, path, dos_path);
  return info.st_size == 0;
}

namespace {

// Looks at a host path without opening it: true with `info` filled when it
// is there; false when it is not, with `failure` the stop text when it could
// not be looked at for another reason than its absence.
bool look_without_opening(const std::string& path, struct stat& info, std::string& failure) {
  if (path.empty()) return false;
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) failure = stop_text_for_errno(errno);
  return false;
}

}  // namespace

std::string parent_folder(std::string_view host_path_text) {
  const std::size_t slash = host_path_text.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(host_path_text.substr(0, slash));
}

PathState look_at_path(std::string_view host_path_text) {
  PathRights rights = look_at_rights(host_path_text);
  return PathState{rights.exists, rights.directory, rights.writable, std::move(rights.failure)};
}

bool remove_if_present(std::string_view dos_path) {
  const std::string path = host_path(dos_path, Operation::delete_file);
  if (::unlink(path.c_str()) == 0) return true;
  const int error_number = errno;
  if (error_number == ENOENT && is_directory(parent_folder(path))) return false;
  raise_errno(error_number, Operation::delete_file, path, dos_path);
}

void replace_file_whole(std::string_view dos_path, std::string_view bytes) {
  const std::string path = host_path(dos_path, Operation::open_append);
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
  const int fd = open_retrying(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
  if (fd < 0) raise_errno(errno, Operation::open_append, path, dos_path);
  FileHandle file(fd, temporary, formed_path(dos_path));
  // Whatever stops the making takes the temporary file with it: only the
  // rename shows the file at its name.
  struct Unmade {
    const std::string& path;
    bool renamed = false;
    ~Unmade() {
      if (!renamed) ::unlink(path.c_str());
    }
  } unmade{temporary};
  refuse_unless_regular(file, Operation::open_append);
  write_all(file, bytes.data(), bytes.size(), Operation::write_text);
  file.close();
  if (::rename(temporary.c_str(), path.c_str()) != 0) raise_errno(errno, Operation::write_text, path, dos_path);
  unmade.renamed = true;
}

std::vector<CaseTwins> find_case_twins(std::string_view host_path_text) {
  std::vector<CaseTwins> found;
  const std::string path(host_path_text);
  std::size_t start = path.starts_with('/') ? 1 : 0;
  std::string folder = path.starts_with('/') ? "/" : "";
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty() && component != "." && component != "..") {
      ListedEntries twins = list_entries_ignoring_case(folder, component);
      if (twins.names.size() > 1) found.push_back({folder_named(folder), std::move(twins.names), component});
    }
    folder += component + "/";
    start = end + 1;
  }
  return found;
}

void delete_file(std::string_view dos_path) {
  const std::string path = host_path(dos_path, Operation::delete_file);
  if (::unlink(path.c_str()) != 0) raise_errno(errno, Operation::delete_file, path, dos_path);
}

std::string user_name(std::uint32_t user) {
  passwd entry;
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(user);
}

PathRights look_at_rights(std::string_view host_path_text) {
  PathRights rights;
  const std::string path(host_path_text);
  struct stat info;
  if (!look_without_opening(path, info, rights.failure)) return rights;
  rights.exists = true;
  rights.directory = S_ISDIR(info.st_mode);
  rights.regular = S_ISREG(info.st_mode);
  rights.owner = static_cast<std::uint32_t>(info.st_uid);
  rights.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  // The effective user decides, as it does for the run's own opens.
  const int search = rights.directory ? X_OK : 0;
  rights.readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK | search, AT_EACCESS) == 0;
  rights.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK | search, AT_EACCESS) == 0;
  return rights;
}

std::string effective_user_name() { return user_name(::geteuid()); }

// ---- Handles ----------------------------------------------------------------

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), formed_(std::move(other.formed_)) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    robust_close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    formed_ = std::move(other.formed_);
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() {
  robust_close(fd_);
}

void FileHandle::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // After close() fails the descriptor is gone all the same (Linux), so it is
  // never retried.
  if (robust_close(fd) != 0 && errno != EINTR) raise_on(*this, errno, Operation::close_file);
}

// ---- Text files -----------------------------------------------------------

// The buffer: room for a line's kept start, the block, the zeroed chunk past
// it, and the slack to align the block to a chunk.
constexpr std::size_t kept_room = (LineView::kept_most + line_scan::chunk_size) / line_scan::chunk_size * line_scan::chunk_size;

LineReader::LineReader(std::string_view dos_path) {
  std::string path = host_path(dos_path, Operation::open_read);
  const int fd = open_retrying(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) raise_errno(errno, Operation::open_read, path, dos_path);
  file_ = FileHandle(fd, std::move(path), std::string(dos_path));
  refuse_unless_regular(file_, Operation::open_read);
  // Uninitialised: only the bytes read, the line kept and the zeroed chunk
  // past the block are ever looked at.
  buffer_ = std::make_unique_for_overwrite<char[]>(kept_room + read_block_size + 2 * line_scan::chunk_size);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer_.get()) + kept_room;
  base_ = buffer_.get() + kept_room + (line_scan::chunk_size - address % line_scan::chunk_size) % line_scan::chunk_size;
  filled_ = base_;
  std::memset(base_, 0, line_scan::chunk_size);
  walk_ = Walk{base_ - line_scan::chunk_size, 0, 0, 0, base_};
}

LineReader::Ending LineReader::refill(LineView& last) {
  if (at_end_) return Ending::file;
  // The line begun: its kept start goes just before the block, so that it
  // and the rest of it read next are one run of bytes.
  const char* start = walk_.start;
  if (overlong_) {
    if (skipped_blank_) skipped_blank_ = line_scan::all_blank(base_, filled_);
  } else {
    std::size_t kept = static_cast<std::size_t>(filled_ - start);
    if (kept > LineView::kept_most) {
      skipped_blank_ = line_scan::all_blank(start + LineView::kept_most, filled_);
      overlong_ = true;
      kept = LineView::kept_most;
    }
    std::memmove(base_ - kept, start, kept);
    start = base_ - kept;
  }
  const std::uint64_t after_cr = filled_ != base_ && filled_[-1] == '\r';
  const ssize_t got = robust_read(file_.fd(), base_, read_block_size);
  if (got < 0) raise_on(file_, errno, Operation::read_text);
  filled_ = base_ + got;
  std::memset(base_ + got, 0, line_scan::chunk_size);
  walk_ = Walk{base_ - line_scan::chunk_size, 0, 0, after_cr, start};
  if (got > 0) return Ending::block;
  at_end_ = true;
  walk_.start = base_;
  if (start == base_) return Ending::file;
  // A last line without an ending is still a line.
  last = overlong_ ? LineView(start, LineView::kept_most, true, skipped_blank_)
                   : LineView(start, static_cast<std::size_t>(base_ - start));
  overlong_ = false;
  return Ending::last_line;
}

LineView LineReader::long_line(const char* start, const char* end) noexcept {
  if (overlong_) {
    // Begun in an earlier block: its kept start lies just before this one.
    overlong_ = false;
    return LineView(start, LineView::kept_most, true, skipped_blank_ && line_scan::all_blank(base_, end));
  }
  const auto size = static_cast<std::size_t>(end - start);
  if (size == LineView::kept_most) return LineView(start, size);
  return LineView(start, LineView::kept_most, true, line_scan::all_blank(start + LineView::kept_most, end));
}

bool LineReader::read(LineView& line) {
  line = LineView();
  return walk_lines([&](const LineView& read_line) {
    line = read_line;
    return false;
  });
}

bool LineReader::read(std::string& line) {
  LineView view;
  const bool read_one = read(view);
  line.assign(view.text());
  return read_one;
}

void LineReader::read_or_stop(std::string& line) {
  if (!read(line)) raise_failure(stop_text::input_past_end, Operation::read_text, file_.formed(), file_.path());
}

std::size_t count_text_lines(std::string_view dos_path) {
  LineReader reader(dos_path);
  std::size_t count = 0;
  reader.for_each([&](const LineView&) { ++count; });
  reader.close();
  return count;
}

namespace {

// The locked part of an append to a shared file: the end found under the
// lock, so that two runs never take one place; `header_when_empty` first in
// an empty file, a CR LF first behind a last line without its ending (so
// that it stays a line of its own and the new lines begin on a line of
// theirs), then `bytes`, all gathered in `block` for one write.
void append_at_end(FileHandle& file, std::string_view header_when_empty, std::string_view bytes, std::string& block) {
  const AppendPlace place = cut_end_mark(file, Operation::write_text);
  if (bytes.empty() && place.end > 0) return;
  block.clear();
  if (place.end == 0) block.assign(header_when_empty);
  if (!place.ended) block.assign("\r\n");
  block.append(bytes);
  if (!block.empty()) write_all(file, block.data(), block.size(), Operation::write_text);
}

}  // namespace

TextWriter TextWriter::open_append(std::string_view dos_path) {
  TextWriter writer = open_shared_append(dos_path);
  const AppendPlace place = cut_end_mark(writer.file_, Operation::open_append);
  writer.start_ = place.end;
  writer.start_open_ = writer.open_line_ = !place.ended;
  return writer;
}

void TextWriter::write_whole(std::string_view bytes) {
  if (open_line_ && !bytes.empty()) {
    // The file's last line has no ending: it gets one with the first write,
    // so that what is appended begins a line of its own.
    block_.assign("\r\n");
    block_.append(bytes);
    write_all(file_, block_.data(), block_.size(), Operation::write_text);
    open_line_ = false;
    return;
  }
  write_all(file_, bytes.data(), bytes.size(), Operation::write_text);
}

void TextWriter::close() { file_.close(); }

void TextWriter::cut_back() {
  if (robust_ftruncate(file_.fd(), static_cast<off_t>(start_)) != 0) raise_on(file_, errno, Operation::write_text);
  open_line_ = start_open_;
}

void TextWriter::start_here() {
  struct stat info;
  if (::fstat(file_.fd(), &info) != 0) raise_on(file_, errno, Operation::write_text);
  start_ = static_cast<std::uint64_t>(info.st_size);
  start_open_ = open_line_;
}

void TextWriter::cut_back(std::uint64_t size) {
  // A place before the start is where a line begins (see files.h).
  if (size < start_) start_open_ = false;
  start_ = std::min(start_, size);
  cut_back();
}

// ---- Locks shared by the runs of several nodes -----------------------------

TextWriter TextWriter::open_shared_append(std::string_view dos_path) {
  std::string path = host_path(dos_path, Operation::open_append);
  const int fd = open_retrying(path, O_RDWR | O_CREAT | O_APPEND | O_NOCTTY);
  if (fd < 0) raise_errno(errno, Operation::open_append, path, dos_path);
  TextWriter writer(FileHandle(fd, std::move(path), std::string(dos_path)));
  refuse_unless_regular(writer.file_, Operation::open_append);
  return writer;
}

void TextWriter::append_locked(std::string_view header_when_empty, std::string_view bytes) {
  const int fd = file_.fd();
  raise_unless_granted(file_, wait_for_region(fd, 0, lock_deadline(), content_length));
  // Released on every way out; a failure to release needs no report, as
  // closing the descriptor releases it all the same.
  struct Release {
    int fd;
    ~Release() { release_region(fd, 0, content_length); }
  } release{fd};
  append_at_end(file_, header_when_empty, bytes, block_);
}

void TextWriter::lock_from(std::uint64_t offset) { raise_unless_granted(file_, wait_for_region(file_.fd(), offset, lock_deadline())); }

void FileLock::wait_for(std::string_view dos_path) { lock_at_path(file_, dos_path, true); }

bool FileLock::wait_for_existing(std::string_view dos_path) {
  return lock_at_path(file_, dos_path, true, false) == LockAttempt::granted;
}

LockAttempt FileLock::take_if_free(std::string_view dos_path) { return lock_at_path(file_, dos_path, false); }

void FileLock::delete_file() {
  if (::unlink(file_.path().c_str()) != 0) raise_on(file_, errno, Operation::delete_file);
  release();
}

void FileLock::release() { file_.close(); }

namespace {

// The same device and inode: the two descriptors are of one file.
bool same_file(const FileHandle& one, const FileHandle& other) {
  struct stat first, second;
  if (::fstat(one.fd(), &first) != 0) raise_on(one, errno, Operation::lock_records);
  if (::fstat(other.fd(), &second) != 0) raise_on(other, errno, Operation::lock_records);
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A fresh mark id, 1 to highest_mark_id, from the system's random source.
std::uint64_t fresh_mark_id(const FileHandle& file) {
  for (;;) {
    std::uint64_t bits = 0;
    if (robust_random(&bits, sizeof bits) != 0) raise_on(file, errno, Operation::lock_records);
    bits &= highest_mark_id;
    if (bits != 0) return bits;
  }
}

}  // namespace

FileHandle FileMark::lock_content(std::string_view dos_path) {
  FileHandle content;
  lock_at_path(content, dos_path, true);
  if (file_.fd() >= 0 && same_file(file_, content)) return content;
  // The file at the path is not the one the mark was held on (a run that
  // posted deleted that one), or no mark was taken yet: it is taken on this
  // one, under its content lock, so that no run can delete it meanwhile.
  file_.close();
  const int fd = open_retrying(content.path(), O_RDWR | O_NOCTTY);
  if (fd < 0) raise_on(content, errno, Operation::open_append);
  FileHandle marked(fd, content.path(), content.formed());
  std::uint64_t id = id_ != 0 ? id_ : fresh_mark_id(content);
  // Ids are drawn from 2^48: a refusal again and again means a program
  // that locks the whole file, marks and all, and no id can be proved.
  for (int tries = 0;; ++tries) {
    if (tries == 16) raise_on(marked, EACCES, Operation::lock_records);
    struct flock mark = region_from(F_WRLCK, file_marks_start + id, 1);
    if (robust_lock(fd, F_OFD_SETLK, mark) == 0) break;
    const int error_number = errno;
    if (error_number != EAGAIN && error_number != EACCES) raise_on(marked, error_number, Operation::lock_records);
    id = fresh_mark_id(content);
  }
  file_ = std::move(marked);
  id_ = id;
  return content;
}

void FileMark::write_marked(FileHandle& content, std::string_view bytes) {
  std::string block;
  append_at_end(content, {}, bytes, block);
  content.close();
}

// ---- Record files -----------------------------------------------------------

std::optional<RecordFile> RecordFile::open_shared(std::string_view dos_path) {
  std::string path = host_path(dos_path, Operation::open_records);
  const int fd = open_retrying(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) {
    const int error_number = errno;
    // Only the file itself may be missing; a missing directory is a failure
    // as it is for every other open.
    if (error_number == ENOENT && is_directory(parent_folder(path))) return std::nullopt;
    raise_errno(error_number, Operation::open_records, path, dos_path);
  }
  RecordFile records(FileHandle(fd, std::move(path), std::string(dos_path)));
  refuse_unless_regular(records.file_, Operation::open_records);
  return records;
}

RecordFile RecordFile::open_update(std::string_view dos_path) {
  std::string path = host_path(dos_path, Operation::open_records);
  const int fd = open_retrying(path, O_RDWR | O_CREAT | O_NOCTTY);
  if (fd < 0) raise_errno(errno, Operation::open_records, path, dos_path);
  RecordFile records(FileHandle(fd, std::move(path), std::string(dos_path)));
  refuse_unless_regular(records.file_, Operation::open_records);
  return records;
}

std::uint64_t RecordFile::size() const {
  struct stat info;
  if (::fstat(file_.fd(), &info) != 0) raise_on(file_, errno, Operation::read_record);
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t RecordFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got =
        robust_pread(file_.fd(), buffer.data() + total, buffer.size() - total, static_cast<off_t>(offset + total));
    if (got < 0) raise_on(file_, errno, Operation::read_record);
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void RecordFile::read_counted_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (read_at(offset, buffer) != buffer.size()) raise_failure(stop_text::input_past_end, Operation::read_record, formed(), file_.path());
}

void RecordFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t put =
        robust_pwrite(file_.fd(), bytes.data() + total, bytes.size() - total, static_cast<off_t>(offset + total));
    if (put < 0) raise_on(file_, errno, Operation::write_record);
    if (put == 0) raise_failure(stop_text::disk_full, Operation::write_record, file_.formed(), file_.path());
    total += static_cast<std::size_t>(put);
  }
}

bool RecordFile::mark_held(std::uint64_t id) const {
  struct flock region = region_from(F_WRLCK, file_marks_start + id, 1);
  if (robust_lock(file_.fd(), F_OFD_GETLK, region) != 0) raise_on(file_, errno, Operation::lock_records);
  return region.l_type != F_UNLCK;
}

void RecordFile::lock_last_record(std::uint64_t record_size) {
  const auto last_record = [&] {
    const std::uint64_t records = size() / record_size;
    return records == 0 ? 0 : (records - 1) * record_size;
  };
  std::uint64_t locked = last_record();
  raise_unless_granted(file_, wait_for_region(file_.fd(), locked, lock_deadline()));
  // Another program may have added records, or cut them, while this one
  // waited: the region follows the last record as it is now. Growing, the
  // records behind it are let go; shrunk, the region is widened first (its
  // old part stays held meanwhile), then let go up to the new last record.
  for (std::uint64_t now = last_record(); now != locked; now = last_record()) {
    if (now < locked) {
      raise_unless_granted(file_, wait_for_region(file_.fd(), now, lock_deadline()));
    } else if (const int error_number = release_region(file_.fd(), locked, now - locked); error_number != 0) {
      raise_on(file_, error_number, Operation::lock_records);
    }
    locked = now;
  }
}

void RecordFile::cut(std::uint64_t size) {
  if (robust_ftruncate(file_.fd(), static_cast<off_t>(size)) != 0) raise_on(file_, errno, Operation::write_record);
}

void RecordFile::close() { file_.close(); }

}  // namespace telward
