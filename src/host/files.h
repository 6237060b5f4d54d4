// The host file layer: every file the run touches goes through here, and
// this layer (files.cpp) is the only code that opens, reads, writes, locks or
// closes a file descriptor of a file the run names.
//
// Paths arrive in their DOS form (a directory text followed by a tail
// that begins with "\"). host_path turns them into host paths: every "\"
// becomes "/", a leading drive letter ("C:") becomes the host folder named
// for that drive, and each component that does not exist under exactly its
// name is looked up in its parent without regard to ASCII case.
//
// Contract, for every operation below: on success it returns as documented; on
// failure it raises the run's Failure with the stop text mapped from errno by
// stop_text_for_errno (ENOENT "File not found", or "Path not found" when a
// directory on the way is missing; ENOTDIR "Path not found"; EACCES, EPERM
// "Permission denied"; EISDIR, EROFS, EBUSY "Path/File access error"; EMFILE
// "Too many files"; ENAMETOOLONG "Bad file name"; ENOSPC, EDQUOT, EFBIG
// "Disk full"; ENXIO, ENODEV "Disk not ready"; EIO "Disk-media error"; ENOMEM
// "Out of memory"; anything else "Device I/O error"), the operation's code
// named at each operation, the path as the run formed it (Failure::path) and
// the host path it stood for (Failure::host_path). An interrupted open,
// read, write or lock wait is made again (a close never is: see
// FileHandle::close).
// No operation keeps a file open beyond the object that owns it: each handle
// closes on destruction, and the explicit close operations close with a
// checked result. Every open is made without waiting (O_NONBLOCK: a FIFO
// would hold it until a writer came), and anything but a regular file where
// a file is expected (a directory, a FIFO, a device, a socket) is refused
// there with "Path/File access error". The path operations may be called
// from any thread; an open object (handle, reader, writer, lock, record
// file) is used by one thread at a time, and distinct objects may be used
// from distinct threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos_path.h"
#include "pc/failure.h"
#include "host/line_scan.h"

namespace telward {

// ---- The rules of the run's file operations ------------------------------

// What every path and lock operation below goes by: the board's drives
// (with its current drive) that paths are taken on, and the longest wait
// for any lock, in seconds (0: a lock is tried once).
struct FileRules {
  DriveTable drives;
  double lock_wait = 10;
};
inline constexpr double default_lock_wait = 10;

// Sets the rules, once, at the start of the process: before a board file is
// opened and before a second thread starts (a test may set them again
// between its cases). Until then no drive is named and a lock wait is the
// default's.
void use_file_rules(const FileRules& rules);
// The rules in use. Read only once set, so that every thread may read them.
const FileRules& file_rules();

// ---- Paths --------------------------------------------------------------------

// Where a DOS path lies on this host, as the lookup found it (the
// case-blind lookup reads the directories on the way).
struct HostPathLookup {
  std::string path;              // the host path; below a missing entry, the rest as written
  char unnamed_drive = 0;        // the path's drive, when no host folder is named for it (path empty)
  int error = 0;                 // the errno of a directory on the way that could not be listed
  std::string unlisted_folder;   // that directory's host path
};
// Only "that directory holds no entry of the name" is an absence, after
// which the rest is taken as written; a directory that cannot be listed
// (EACCES, ENOMEM, EIO, EMFILE, ...) ends the lookup with its errno, and a
// path on a drive that is not named ends it at once. Never raises.
HostPathLookup look_up_host_path(std::string_view dos_path);

// The host path for a DOS path text. A path on a drive that is not named
// raises `operation` with "Path not found", a directory that cannot be
// listed raises it with the text of its errno; both name the path as formed
// and say in Failure::note what stood in the way.
std::string host_path(std::string_view dos_path, Operation operation);

// The existence test: the path up to its first NUL byte, opened for reading
// and closed again. An empty path, a directory, or a path that does not exist
// (ENOENT, or ENOTDIR for a file on the way) gives false. Any other failure
// (EACCES, EMFILE, EIO, ...) raises Operation::open_read: a file that may be
// there is never taken for absent.
bool file_exists(std::string_view dos_path);
// True when the file at the path holds no byte, false when it holds any. A
// path that cannot be examined (ENOENT, EACCES, ...) raises
// Operation::open_read.
bool file_is_empty(std::string_view dos_path);

// The folder a host path is in: "." for a bare name, "/" for an entry of
// the root. Never fails.
std::string parent_folder(std::string_view host_path_text);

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

// A host path's owner, permission bits, and whether the effective user may
// open it for reading and for writing (a directory: search it, and make and
// remove entries in it), as the run's own opens would find; looked at
// without opening anything. `failure` as for PathState. The owner is its
// number: the user database is asked (user_name) only for a name that is
// shown, since its lookup may load and run the system's name services.
struct PathRights {
  bool exists = false;
  bool directory = false;
  bool regular = false;  // a regular file (not a FIFO, device or socket)
  bool readable = false;
  bool writable = false;
  std::uint32_t owner = 0;  // the owner's user number
  std::uint32_t mode = 0;   // the permission bits (07777)
  std::string failure;
};
PathRights look_at_rights(std::string_view host_path_text);
// The name of user number `user`, or the number when it has none.
std::string user_name(std::uint32_t user);
// The effective user's name, or its number when it has none.
std::string effective_user_name();

// Removes the file at the path when there is one: false when there was none
// (ENOENT on its last component), true when it was removed. A missing
// directory ("Path not found"), a directory in its place ("Path/File access
// error") or any other refusal raises Operation::delete_file.
bool remove_if_present(std::string_view dos_path);

// Makes the file at the path hold exactly `bytes`, atomically: written
// under a temporary name in the same folder (the path's name and
// ".<process id>.tmp"), then renamed over the path, so that a reader finds
// either no file or the whole of it, never a part. A failing open (its
// folder missing: "Path not found"), write or close raises as a text file's
// do (Operation::open_append, write_text, close_file); a failing rename
// raises Operation::write_text. The temporary file never stays behind a
// failure.
void replace_file_whole(std::string_view dos_path, std::string_view bytes);

// The names in a host path's folders that differ only in the case of their
// letters from the one the path goes through: for each such folder, the
// names (in byte order), and the one the path takes. A folder that cannot
// be listed is passed over. Never raises.
struct CaseTwins {
  std::string folder;              // the host folder holding the names
  std::vector<std::string> names;  // two or more, in byte order
  std::string taken;               // the one the path goes through
};
std::vector<CaseTwins> find_case_twins(std::string_view host_path_text);

// Deletes the file at the path. A missing file ("File not found"), a missing
// directory ("Path not found") or a directory ("Path/File access error")
// raises Operation::delete_file, as does any other refusal.
void delete_file(std::string_view dos_path);

// An open file descriptor with its two paths. It owns the descriptor: moving
// hands it on, and destruction without a close closes it unchecked (the path
// of a failure). A default handle holds none.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(int fd_in, std::string path_in, std::string formed_in)
      : fd_(fd_in), path_(std::move(path_in)), formed_(std::move(formed_in)) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int fd() const { return fd_; }                        // -1 when closed
  const std::string& path() const { return path_; }     // the host path
  const std::string& formed() const { return formed_; } // as the run formed it, for its stops

  // Closes the descriptor; the handle holds none afterwards, even when the
  // close fails. A failure the system reports (a late write error, for
  // instance: EIO, ENOSPC) raises Operation::close_file; EINTR is no
  // failure, and the close is never made again (the descriptor is gone all
  // the same). Closing a closed handle does nothing.
  void close();

 private:
  int fd_ = -1;
  std::string path_;
  std::string formed_;
};

// ---- Text files -----------------------------------------------------------

// Reads a text file line by line in large blocks. A line ends at CR (an LF
// right after it is skipped) or at a lone LF; a last line without an ending
// is still a line. Bytes are kept exactly, up to LineView::kept_most of a
// line: the rest of a longer line is skipped without being stored (whether
// it was all blanks is noted in the view), so the reader's memory is the
// same for every file, a line of gigabytes included.
//
// Its lines' ends are found 64 bytes at a time (line_scan.h says why): the
// walk's place (the chunk, its mask of line ends not yet handed out, the
// next line's start) is what for_each keeps in registers from line to line.
class LineReader {
 public:
  // Opens for reading (Operation::open_read); anything but a regular file
  // ("Path/File access error": a directory, a FIFO, a device such as
  // /dev/zero) is refused here, before a byte is read.
  explicit LineReader(std::string_view dos_path);
  LineReader(LineReader&&) noexcept = default;
  LineReader& operator=(LineReader&&) noexcept = default;

  // The next line, without copying: `line` views the reader's block and
  // stays valid until the next read from the reader. Returns false, leaving
  // `line` empty, when the file has no more lines. Raises
  // Operation::read_text on a read failure.
  bool read(LineView& line);
  // Like read(LineView&), into `line` (its old contents replaced, its
  // capacity reused); only the kept bytes.
  bool read(std::string& line);
  // Like read(std::string&), but a read at the end is the run's "Input past
  // end of file" failure.
  void read_or_stop(std::string& line);
  // Calls on_line(line) with a LineView for every line left, as read gives
  // them. For a loop over a long list: the walk's place stays in registers
  // from line to line and is stored back only when a block ends, so on_line
  // must not read from this reader; when on_line throws, the reader is left
  // at an earlier line.
  template <typename OnLine>
  void for_each(const OnLine& on_line) {
    walk_lines([&](const LineView& line) {
      on_line(line);
      return true;
    });
  }
  // Closes the file (Operation::close_file, as FileHandle::close); closing
  // a closed reader does nothing.
  void close() { file_.close(); }

 private:
  // The block walk's place.
  struct Walk {
    const char* chunk = nullptr;  // the 64-byte chunk the mask is of
    std::uint64_t ends = 0;       // its line ends not yet handed out, a bit a byte
    std::uint64_t skips = 0;      // its CRs an LF follows
    std::uint64_t carry = 0;      // 1 when the chunk's last byte is a CR
    const char* start = nullptr;  // where the next line begins
  };

  // Hands the lines out to on_line(line) until it returns false (true:
  // one was handed out) or the file ends (false).
  template <typename OnLine>
  bool walk_lines(const OnLine& on_line) {
    Walk walk = walk_;
    for (;;) {
      if (walk.ends == 0) [[unlikely]] {
        walk.chunk += line_scan::chunk_size;
        if (walk.chunk < filled_) [[likely]] {
          load_chunk(walk);
          continue;
        }
        walk_ = walk;
        LineView last;
        const Ending ended = refill(last);
        if (ended == Ending::file) return false;
        walk = walk_;
        if (ended == Ending::last_line && !on_line(last)) return true;
        continue;
      }
      const auto bit = static_cast<unsigned>(std::countr_zero(walk.ends));
      const char* const end = walk.chunk + bit;
      const char* const start = walk.start;
      walk.start = end + 1 + ((walk.skips >> bit) & 1);
      walk.ends &= walk.ends - 1;
      const auto size = static_cast<std::size_t>(end - start);
      LineView line(start, size);
      if (size >= LineView::kept_most) [[unlikely]] line = long_line(start, end);
      if (!on_line(line)) {
        walk_ = walk;
        return true;
      }
    }
  }

  static void load_chunk(Walk& walk) noexcept {
    const line_scan::ChunkEnds found = line_scan::chunk_ends(walk.chunk, walk.carry);
    walk.ends = found.ends;
    walk.skips = found.skips;
    walk.start += found.lead;
    walk.carry = found.carry;
  }
  // What a refill found: a new block to walk, the file's last line (one
  // without an ending), or the end of the file.
  enum class Ending { block, last_line, file };
  // Keeps the line begun (up to kept_most of it) before the block, reads
  // the next block and starts its walk.
  Ending refill(LineView& last);
  // A line of kept_most bytes or more: cut to kept_most, the rest looked at
  // for blanks.
  LineView long_line(const char* start, const char* end) noexcept;

  FileHandle file_;
  // Room for the kept start of a line begun in the last block, then the
  // block as read, then 64 zero bytes, so that the walk reads whole chunks
  // and a line's 16 bytes without counting.
  std::unique_ptr<char[]> buffer_;
  char* base_ = nullptr;          // where the block is read to
  const char* filled_ = nullptr;  // just past the block's bytes
  Walk walk_;
  bool at_end_ = false;           // the file has no more bytes
  bool overlong_ = false;         // the line begun holds more than kept_most bytes: its rest is skipped
  bool skipped_blank_ = true;     // and what was skipped of it so far was all blanks
};

// How many lines the text file holds, read as LineReader::read reads them
// (Operation::open_read, Operation::read_text).
std::size_t count_text_lines(std::string_view dos_path);

// Appends text to a file. A writer from open_append starts at the file's end,
// or at the first 0x1A byte within its last 128 bytes (overwriting it and
// cutting off what follows), and remembers that start so that cut_back can
// withdraw what it wrote; a writer from open_shared_append finds its place
// anew under the lock at every append_locked (see the locks below). A
// default writer holds no file.
class TextWriter {
 public:
  TextWriter() = default;

  // Opens the file for appending, creating it (under its name as written)
  // when missing, and finds the start described above; the mark, when there
  // is one, is cut off here. A missing directory ("Path not found"),
  // anything but a regular file of that name ("Path/File access error"), a
  // refused open or a failing look at the file's end raise
  // Operation::open_append. For a file that only this run writes; a file
  // shared with other runs is opened with open_shared_append.
  static TextWriter open_append(std::string_view dos_path);
  // Opens a text file shared with other runs for appending, creating it
  // when missing, without finding a position yet: the writes are positioned
  // by append_locked under the lock. A missing directory, anything but a
  // regular file of that name or a refused open raise
  // Operation::open_append.
  static TextWriter open_shared_append(std::string_view dos_path);

  // Writes bytes that belong together (several lines, their CR LF endings
  // included) with one write call, so that a kill leaves all of them or
  // none; only a short write made by the system is continued. A failing
  // write (ENOSPC, EFBIG or a write of no byte "Disk full", EIO
  // "Disk-media error", ...) raises Operation::write_text, and what the
  // system took of those bytes before it is cut off again, so that the
  // file holds only whole lines. A file from open_append whose last line
  // has no ending (a line cut short) gets its CR LF with the first write:
  // what is appended never joins that line.
  void write_whole(std::string_view bytes);
  // Waits for the lock on the file, finds the end there (the first 0x1A
  // byte within the last 128 bytes is cut off with what follows, as for
  // open_append), writes `header_when_empty` first when the file holds no
  // byte (a CR LF first when its last line has no ending), then `bytes`,
  // all with one write (cut back as write_whole's when it fails), and
  // releases the lock again. An
  // empty `bytes` gives an empty file its header and leaves any other file
  // alone. A lock the system refuses (ENOLCK, EDEADLK) raises
  // Operation::lock_records; a failure to find the end or to write raises
  // Operation::write_text.
  void append_locked(std::string_view header_when_empty, std::string_view bytes);
  // Withdraws what the writer wrote, so that lines that belong together go
  // when not all of them could be written: the writer's open file is cut
  // back to its start. The cut goes through the writer's descriptor, never
  // the path, so that a file put in its place meanwhile is left alone. A
  // failing cut (a closed writer among them: EBADF) raises
  // Operation::write_text.
  void cut_back();
  // Waits for the lock on the region from `offset` to the end of the file
  // and beyond, however far it grows (l_len = 0): the bytes this writer
  // appends, and none before them, so that a DOS node's locks on the text
  // before never meet it. Released when the writer closes. A lock that
  // another holds past the run's lock wait raises "Permission denied"; one
  // the system refuses (ENOLCK, EDEADLK) raises with its errno; both
  // Operation::lock_records.
  void lock_from(std::uint64_t offset);
  // Where open_append began: the file's size, an end-of-file mark cut off.
  std::uint64_t start() const { return start_; }
  // Cuts the file back to `size` bytes, which becomes the writer's start:
  // what lay there before the writer opened it goes too. A size past the
  // start is taken as the start, so that the file never grows here. A size
  // before the start must be where a line begins (the file holds whole
  // lines up to it). A failing cut raises Operation::write_text.
  void cut_back(std::uint64_t size);
  // The file's size now becomes the start that cut_back returns to: what
  // is written from here on is what it withdraws. Operation::write_text on
  // failure.
  void start_here();
  // Where the first byte of the next write lands, before anything is
  // written: the start, after the CR LF a last line without its ending
  // gets. Never fails.
  std::uint64_t text_start() const { return start_ + (open_line_ ? 2 : 0); }
  // Closes the file (Operation::close_file, as FileHandle::close); closing
  // a closed writer does nothing.
  void close();

 private:
  explicit TextWriter(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
  std::string block_;       // what append_locked composes for its one write
  std::uint64_t start_ = 0; // where open_append began: the file's size, an end-of-file mark cut off
  bool open_line_ = false;  // the file's last line has no ending yet: the next write gives it one
  bool start_open_ = false; // and so it was at the start, where cut_back returns to
};

// ---- Locks shared by the runs of several nodes ----------------------------
//
// Every lock here is an exclusive advisory lock taken on an open file
// description (Linux OFD locks, F_OFD_SETLK), never flock: it is the kind
// dosemu2's drive redirector takes for a DOS program's record locks, so the
// two meet, and over NFS Linux would turn a flock into a lock of the whole
// file. A shared file's lock covers its content (every byte below
// file_marks_start, however far the file grows), or one of its marks (a
// byte at file_marks_start + id, far past any content). Unlike classic
// record locks it belongs to the one descriptor that took it, not to the
// process: closing another descriptor of the same file (a reader opened
// meanwhile) never drops it. It is released when that descriptor is
// closed, explicitly or by the process ending in any way (a kill
// included), and only then. It binds only programs that ask for it; a
// program that writes without locking is not kept out. Over a network file
// system the kernel passes the lock to the lock manager (NFS: lockd / NLM,
// or NFSv4's own locks), so it holds between nodes on different machines
// too.
//
// Every wait has a deadline, the rules' lock_wait: the lock is tried, and
// tried again at short intervals, until it is granted or the deadline has
// passed, which raises "Permission denied" (Operation::lock_records) with a
// note naming TELWARD_LOCK_WAIT. A stop signal during the wait ends the
// process. A lock object is used by one thread at a time.

// Where a shared file's marks begin: a lock on the content never meets
// one on a mark.
inline constexpr std::uint64_t file_marks_start = std::uint64_t{1} << 40;
// Mark ids are 1 to this.
inline constexpr std::uint64_t highest_mark_id = (std::uint64_t{1} << 48) - 1;

// What FileLock::take_if_free found.
enum class LockAttempt { absent, refused, granted };

// A lock held across the run's opening and closing of a file that another
// run may delete: it is held while the lock object holds the file open. A
// default lock holds nothing.
class FileLock {
 public:
  FileLock() = default;

  // True while the lock is held here. Never fails.
  bool held() const { return file_.fd() >= 0; }
  // Opens the file (created when missing) and waits for its lock on the
  // whole file, up to the lock wait. A run that held it may have deleted
  // the file meanwhile: once granted, the locked file must still be the one
  // at the path (same device and inode), else it is opened again and the
  // wait repeated, within the same deadline. A refused open (a missing
  // directory among them) raises Operation::open_append; a lock not granted
  // by the deadline, a refused lock or a failing check raises
  // Operation::lock_records.
  void wait_for(std::string_view dos_path);
  // The same on a file that exists, nothing created: false when there is
  // no file at the path (any longer), true once the lock is held.
  bool wait_for_existing(std::string_view dos_path);
  // Takes the lock without waiting, on a file that exists: `absent` when
  // there is no file at the path (any longer: ENOENT, ENOTDIR), `refused`
  // when another run holds it, `granted` when it is now held here (same
  // check as wait_for). Any other refused open raises Operation::open_read;
  // a failing lock or check raises Operation::lock_records.
  LockAttempt take_if_free(std::string_view dos_path);
  // Deletes the locked file by its path while the lock is still held, then
  // releases the lock. A failing deletion raises Operation::delete_file
  // (the lock is then released when the lock object goes); a failing
  // release Operation::close_file.
  void delete_file();
  // Releases the lock by closing its descriptor (Operation::close_file, as
  // FileHandle::close); releasing a lock not held does nothing.
  void release();

 private:
  FileHandle file_;
};

// A run's mark on a shared file: proof, for as long as the run lives, that
// the lines it wrote under its id are a live run's. The mark is a lock on
// one byte of the file's mark region, held on a descriptor of its own;
// another run asks for it with RecordFile::mark_held. It goes when the
// object goes or the process ends in any way. A default mark holds nothing.
class FileMark {
 public:
  FileMark() = default;

  // The id, 0 until the first lock_content has taken one.
  std::uint64_t id() const { return id_; }
  // The first half of an append to the shared text file at the path with
  // this mark held on the file written: the file at the path (created when
  // missing) is opened and its content lock waited for (a file deleted
  // meanwhile by the run that held it is opened anew); then the mark is
  // taken on that file when it is not held there yet (a fresh id, drawn at
  // random, while another run holds the one tried). The handle returned
  // holds the content lock until write_marked. The failures are those of
  // FileLock::wait_for, and Operation::lock_records for the mark.
  FileHandle lock_content(std::string_view dos_path);
  // The second half: `bytes` written as append_locked writes them (an
  // end-of-file mark cut off, a last line without its ending ended first,
  // cut back when the write fails), then the content lock released by
  // closing the handle.
  void write_marked(FileHandle& content, std::string_view bytes);
  // Gives the mark up (Operation::close_file as FileHandle::close).
  void release() { file_.close(); }

 private:
  FileHandle file_;  // the file the mark is held on
  std::uint64_t id_ = 0;
};

// ---- Record files -----------------------------------------------------------

// A file of fixed-size records, read and written at offsets. A default record
// file holds no file.
class RecordFile {
 public:
  RecordFile() = default;

  // Opens read-only in the shared way: other programs may hold the file
  // open for reading or writing, and no lock is taken. A missing file (in a
  // directory that exists) gives no record file, and nothing is created.
  // Other failures, a missing directory ("Path not found") or anything but
  // a regular file in its place ("Path/File access error") among them,
  // raise Operation::open_records.
  static std::optional<RecordFile> open_shared(std::string_view dos_path);
  // Opens for reading and writing, creating the file when missing. A
  // refused open (a missing directory, or anything but a regular file of
  // that name, among them) raises Operation::open_records.
  static RecordFile open_update(std::string_view dos_path);

  // The path as the run formed it, for a stop that names the file. Never
  // fails.
  const std::string& formed() const { return file_.formed(); }
  // The host path it was opened by. Never fails.
  const std::string& path() const { return file_.path(); }
  // The file's size now. Operation::read_record on failure.
  std::uint64_t size() const;
  // Reads up to buffer.size() bytes at `offset`; returns how many were
  // read (fewer only at the end of the file). A failing read (EIO
  // "Disk-media error", ...) raises Operation::read_record.
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);
  // Reads exactly buffer.size() bytes at `offset`, bytes that the file's
  // size, taken before, says are there. Short reads are continued; a read
  // that finds the end of the file before them (the file shrank since its
  // size was taken, or the system ended it too soon) raises "Input past end
  // of file" (Operation::read_record): records that were counted are never
  // taken for missing or for zeros. A failing read raises as read_at.
  void read_counted_at(std::uint64_t offset, std::span<std::uint8_t> buffer);
  // Writes all bytes at `offset`, continuing short writes. A failing write
  // (ENOSPC or a write of no byte "Disk full", EBADF on a file opened in the
  // shared way, ...) raises Operation::write_record.
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Waits, up to the lock wait, for an exclusive lock on the file's last
  // whole record of `record_size` bytes and everything after it, however
  // far the file grows (l_len = 0), and on none of the records before: a
  // DOS node's record locks on older records, and its reads of them, never
  // meet it. Empty, the file is locked from its start. Should the file
  // have grown or shrunk while the lock was waited for, the lock is moved
  // to the last record as it is now, its region never let go meanwhile.
  // Released when the file closes. A lock not granted by the deadline
  // ("Permission denied") or refused by the system (ENOLCK, EDEADLK) raises
  // Operation::lock_records.
  void lock_last_record(std::uint64_t record_size);
  // Cuts the file back to `size` bytes (Operation::write_record on
  // failure).
  void cut(std::uint64_t size);
  // Whether an open file other than this one holds the mark `id` on this
  // file (see FileMark): a live run's. A failing question raises
  // Operation::lock_records.
  bool mark_held(std::uint64_t id) const;
  // Closes the file (Operation::close_file, as FileHandle::close); closing
  // a closed record file does nothing.
  void close();

 private:
  explicit RecordFile(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

}  // namespace telward
