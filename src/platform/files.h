// The host file layer: every file the run touches goes through here.
//
// Paths arrive in their DOS form (a directory text followed by a tail
// that begins with "\"). host_path turns them into host paths: every "\"
// becomes "/", and each component that does not exist under exactly its name
// is looked up in its parent without regard to ASCII case.
//
// Contract, for every operation below: on success it returns as documented;
// on failure it raises the run's Failure with the stop text mapped from errno
// (see stop_text_for_errno), the operation's code and the file's
// formed_path. No operation keeps a file open beyond the object that owns
// it: each handle closes on destruction, and the explicit close_*
// operations close with a checked result. Handles are not shared between threads; distinct handles may be
// used from distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace telward {

// The host path for a DOS path text. Never fails; a path that cannot be
// resolved is returned with its components as written.
std::string host_path(std::string_view dos_path);

// The path as the run formed it, every "\" turned into "/" and nothing
// resolved: how a stop names its file to the sysop.
std::string formed_path(std::string_view dos_path);

// The existence test: the path up to its first NUL byte, opened for reading
// and closed again. An empty path, a directory, or a path that does not exist
// (ENOENT, or ENOTDIR for a file on the way) gives false. Any other failure
// (EACCES, EMFILE, EIO, ...) raises Operation::open_read: a file that may be
// there is never taken for absent.
bool file_exists(std::string_view dos_path);
// True when the file at the path holds no byte (Operation::open_read).
bool file_is_empty(std::string_view dos_path);

// What a host path is, for a look that opens nothing: whether it exists,
// is a directory, and may be written by the user running the program (for
// a directory: files may be made in it). `failure` is the stop text when it
// could not be looked at for another reason than its absence.
struct PathState {
  bool exists = false;
  bool directory = false;
  bool writable = false;
  std::string failure;
};
PathState look_at_path(std::string_view host_path_text);

// Deletes a file; raises on failure (Operation::delete_file).
void delete_file(std::string_view dos_path);

// An open file descriptor that closes itself, unchecked, when destroyed
// without a close_file (the path of a failure).
struct FileHandle {
  int fd = -1;
  std::string path;    // host path
  std::string formed;  // the path as the run formed it, for the failures it raises

  FileHandle() = default;
  FileHandle(int fd_in, std::string path_in, std::string formed_in)
      : fd(fd_in), path(std::move(path_in)), formed(std::move(formed_in)) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
};

// Checked close; raises Operation::close_file when the system reports a
// failure (a late write error, for instance). Closing a closed handle does
// nothing.
void close_file(FileHandle& file);

// ---- Text files -----------------------------------------------------------

// Reads a text file line by line in large blocks. A line ends at CR (an LF
// right after it is skipped) or at a lone LF; a last line without an ending
// is still a line. Bytes are kept exactly.
class LineReader {
 public:
  LineReader(LineReader&&) noexcept = default;
  LineReader& operator=(LineReader&&) noexcept = default;

  // Opens for reading (Operation::open_read); a directory is refused here.
  friend LineReader open_line_reader(std::string_view dos_path);
  // The next line, without copying: `line` views the reader's block (or, for
  // a line that runs across two blocks, a copy the reader keeps) and stays
  // valid until the next read from the reader. Returns false, leaving `line`
  // empty, when the file has no more lines. Raises Operation::read_text on a
  // read failure.
  friend bool read_line_view(LineReader& reader, std::string_view& line);
  friend void read_line_or_stop(LineReader& reader, std::string& line);
  friend void close_reader(LineReader& reader);

 private:
  explicit LineReader(FileHandle file);
  // read_line_view's slow path: lines that run across blocks, refills, the
  // end of the file. Returns the line, or a view with no data at the end
  // (a line read always has data, though it may be empty): a result in
  // registers, so that the caller's line never has to live in memory.
  std::string_view read_across_blocks();
  bool refill();
  void end_block(std::size_t size);

  FileHandle file_;
  // The block as read, then a CR just past its bytes, so that the search for
  // a line's end always stops inside the block without counting.
  std::unique_ptr<char[]> block_;
  const char* next_ = nullptr;    // where the next line begins
  const char* filled_ = nullptr;  // just past the block's bytes: the CR
  bool at_end_ = false;           // the file has no more bytes
  std::string spill_;             // a line that runs across two blocks
};

LineReader open_line_reader(std::string_view dos_path);
bool read_line_view(LineReader& reader, std::string_view& line);
void close_reader(LineReader& reader);
// Like read_line_view, into `line` (its old contents replaced, its capacity
// reused).
bool read_line(LineReader& reader, std::string& line);
// Like read_line, but a read at the end is the run's "Input past end of
// file" failure.
void read_line_or_stop(LineReader& reader, std::string& line);

// Appends lines to a text file. The file is created when missing; on an
// existing file writing begins at the end, or at the first 0x1A byte within
// its last 128 bytes (overwriting it and cutting off what follows).
struct TextWriter {
  FileHandle file;
  std::string scratch;     // the line and its CR LF, composed for one write
  std::uint64_t start = 0; // the file's size when opened, an end-of-file mark cut off
};
TextWriter open_append(std::string_view dos_path);      // Operation::open_append
TextWriter create_text_file(std::string_view dos_path); // Operation::create_file; truncates
// Creates a file that does not exist yet, and never cuts one that does: when
// a file of that name is there already (made by another program since it
// was looked for, or one the quiet existence test could not open),
// `created` is false and nothing is opened. A directory of that name is
// refused (Operation::create_file).
struct NewTextFile {
  bool created = false;
  TextWriter writer;
};
NewTextFile create_new_text_file(std::string_view dos_path);
// Writes the line and CR LF with one checked write (Operation::write_text).
void write_line(TextWriter& writer, std::string_view line);
// Writes bytes that belong together (several lines, their endings included)
// with one write call, so that a kill leaves all of them or none; only a
// short write made by the system is continued (Operation::write_text).
void write_whole(TextWriter& writer, std::string_view bytes);
void close_writer(TextWriter& writer);
// Cuts the writer's file back to `size` bytes, by its path, so that it works
// after the writer was closed too (Operation::write_text): lines that belong
// together are withdrawn when not all of them could be written.
void cut_text_file(const TextWriter& writer, std::uint64_t size);

// ---- Locks shared by the runs of several nodes ----------------------------
//
// Every lock here is an exclusive advisory lock on the whole file, taken on
// an open file description (Linux OFD locks, F_OFD_SETLK / F_OFD_SETLKW).
// Unlike classic record locks it belongs to the one descriptor that took it,
// not to the process: closing another descriptor of the same file (a reader
// opened meanwhile) never drops it. It is released when that descriptor is
// closed, explicitly or by the process ending in any way (a kill included),
// and only then. It binds only programs that ask for it; a program that
// writes without locking is not kept out. Over a network file system the
// kernel passes the lock to the lock manager (NFS: lockd / NLM, or NFSv4's
// own locks), so it holds between nodes on different machines too. Waiting
// is interrupted by a stop signal, whose handler ends the process. A lock
// object is used by one thread at a time.

// Appends to a text file shared with other runs: opened (created when
// missing) for appending, without finding a position yet; the writes are
// positioned by append_locked under the lock (Operation::open_append).
TextWriter open_shared_append(std::string_view dos_path);
// Waits for the lock on the writer's file, finds the end there (the first
// 0x1A byte within the last 128 bytes is cut off with what follows, as for
// open_append), writes `header_when_empty` first when the file holds no
// byte, then `bytes`, all with one write, and releases the lock again. An
// empty `bytes` gives an empty file its header and leaves any other file
// alone (Operation::lock_records for the lock, Operation::write_text for the
// rest).
void append_locked(TextWriter& writer, std::string_view header_when_empty, std::string_view bytes);

// A lock held across the run's opening and closing of a file that another
// run may delete: it is held while `file` is open.
struct FileLock {
  FileHandle file;
};
bool lock_held(const FileLock& lock);
// Opens the file (created when missing) and waits for its lock. A run that
// held it may have deleted the file meanwhile: once granted, the locked file
// must still be the one at the path (same device and inode), else it is
// opened again and the wait repeated (Operation::open_append for the open,
// Operation::lock_records for the lock and the check).
void wait_for_lock(FileLock& lock, std::string_view dos_path);
// Takes the lock without waiting, on a file that exists: `absent` when there
// is no file at the path (any longer), `refused` when another run holds it,
// `granted` when it is now held here (same checks and operations as
// wait_for_lock; the open is Operation::open_read).
enum class LockAttempt { absent, refused, granted };
LockAttempt take_lock_if_free(FileLock& lock, std::string_view dos_path);
// Deletes the locked file by its path while the lock is still held, then
// releases the lock (Operation::delete_file, Operation::close_file).
void delete_locked_file(FileLock& lock);
// Releases the lock by closing its descriptor (Operation::close_file).
void release_lock(FileLock& lock);

// ---- Record files -----------------------------------------------------------

struct RecordFile {
  FileHandle file;
};

// Opens read-only in the shared way: other programs may hold the file open
// for reading or writing, and no lock is taken. A missing file (in a
// directory that exists) gives an empty optional-like result: `found` false,
// and nothing is created. Other failures, a missing directory or a directory
// in place of the file among them, raise Operation::open_records.
struct SharedOpen {
  bool found = false;
  RecordFile records;
};
SharedOpen open_records_shared(std::string_view dos_path);

// Opens for reading and writing; creates the file when missing
// (Operation::open_records).
RecordFile open_records_update(std::string_view dos_path);

std::uint64_t record_file_size(RecordFile& records);  // Operation::read_record on failure
// Reads up to buffer.size() bytes at `offset`; returns how many were read
// (fewer only at the end of the file). Operation::read_record on failure.
std::size_t read_at(RecordFile& records, std::uint64_t offset, std::span<std::uint8_t> buffer);
// Writes all bytes at `offset` (Operation::write_record).
void write_at(RecordFile& records, std::uint64_t offset, std::span<const std::uint8_t> bytes);
// Waits for an exclusive advisory lock on the whole file; it is released when
// the file is closed (Operation::lock_records).
void lock_exclusive(RecordFile& records);
// Cuts the file back to `size` bytes (Operation::write_record).
void cut_records(RecordFile& records, std::uint64_t size);
void close_records(RecordFile& records);

}  // namespace telward
