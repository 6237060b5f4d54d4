// The host file layer: every file the run touches goes through here.
//
// Paths arrive in their DOS form (a directory text followed by a tail
// that begins with "\"). host_path turns them into host paths: every "\"
// becomes "/", and each component that does not exist under exactly its name
// is looked up in its parent without regard to ASCII case.
//
// Contract, for every operation below: on success it returns as documented;
// on failure it raises the run's Failure with the stop text mapped from errno
// (see stop_text_for_errno) and the operation's code. No operation keeps a
// file open beyond the object that owns it: each handle closes on
// destruction, and the explicit close_* operations close with a checked
// result. Handles are not shared between threads; distinct handles may be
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

// The quiet existence test: the path up to its first NUL byte, opened for
// reading and closed again. An empty path, a directory, or any failure gives
// false. Never raises, never prints.
bool file_exists(std::string_view dos_path);

// Deletes a file; raises on failure (Operation::delete_file).
void delete_file(std::string_view dos_path);

// An open file descriptor that closes itself, unchecked, when destroyed
// without a close_file (the path of a failure).
struct FileHandle {
  int fd = -1;
  std::string path;  // host path, for failure texts

  FileHandle() = default;
  FileHandle(int fd_in, std::string path_in) : fd(fd_in), path(std::move(path_in)) {}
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
  friend void close_reader(LineReader& reader);

 private:
  explicit LineReader(FileHandle file);
  // read_line_view's slow path: lines that run across blocks, refills, the
  // end of the file.
  bool read_across_blocks(std::string_view& line);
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
void close_writer(TextWriter& writer);
// Cuts the writer's file back to `size` bytes, by its path, so that it works
// after the writer was closed too (Operation::write_text): lines that belong
// together are withdrawn when not all of them could be written.
void cut_text_file(const TextWriter& writer, std::uint64_t size);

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
