// The one failure type of the run: a stop text and the location that names
// the failing step and operation. Raised by any failing file or text
// operation and carried up to fatal_stop; nothing else handles it.
//
// Who owns what: docs/architecture.md. Plain values and text: the errno it
// maps comes from the module whose call failed. Every operation is thread
// safe.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace telward {

// Stop texts, byte for byte as the sysop sees them.
namespace stop_text {
inline constexpr std::string_view file_not_found = "File not found";
inline constexpr std::string_view path_not_found = "Path not found";
inline constexpr std::string_view access_error = "Path/File access error";
inline constexpr std::string_view permission_denied = "Permission denied";
inline constexpr std::string_view too_many_files = "Too many files";
inline constexpr std::string_view bad_file_name = "Bad file name";
inline constexpr std::string_view disk_full = "Disk full";
inline constexpr std::string_view disk_not_ready = "Disk not ready";
inline constexpr std::string_view disk_media_error = "Disk-media error";
inline constexpr std::string_view device_io_error = "Device I/O error";
inline constexpr std::string_view input_past_end = "Input past end of file";
inline constexpr std::string_view bad_record_number = "Bad record number";
inline constexpr std::string_view illegal_function_call = "Illegal function call";
inline constexpr std::string_view out_of_string_space = "Out of string space";
inline constexpr std::string_view out_of_memory = "Out of memory";
}  // namespace stop_text

// The operation half of a stop location ("SSSS:OOOO": step, operation).
// The numbers are listed in the README; keep them stable.
enum class Operation : std::uint16_t {
  none = 0x0000,
  open_read = 0x0001,      // open a file for reading
  read_text = 0x0002,      // read a text line
  open_append = 0x0003,    // open a text file for appending
  write_text = 0x0004,     // write to a text file
  close_file = 0x0005,     // close a file
  open_records = 0x0007,   // open a record file
  read_record = 0x0008,    // read a record
  write_record = 0x0009,   // write a record
  lock_records = 0x000A,   // wait for the lock on a record file
  delete_file = 0x000B,    // delete a file
  split_text = 0x0010,     // take a text apart (argument out of range)
  number_record = 0x0011,  // choose a record number
  memory = 0x0012,         // a memory request
  find_setting = 0x0013,   // find a value the board configuration must hold
  start_timer = 0x0014,    // start the timer that keeps the clock and the screen going
  host_service = 0x0015,   // any other request to the host that failed
};

struct Failure {
  std::string text;
  Operation operation = Operation::none;
  std::uint16_t step = 0;  // the run's step; filled in by the run control
  std::string path;        // the file as the run formed it from the board's values (DOS form); empty when none
  std::string setting;     // for Operation::find_setting: the key that holds no value
  std::string note;        // why the path could not be used, when the stop text alone does not say; empty when none
  std::string host_path;   // the same file on this host, as the lookup found it; empty when it has none (a drive not named)
};

// Throws a Failure with `text`, `operation`, the path as the run formed it
// and, when known, the host path it stands for; the run control fills in
// the step. Never returns.
[[noreturn]] void raise_failure(std::string_view text, Operation operation, std::string_view path = {},
                                std::string_view host_path = {});

// The file of a failure as a stop names it to the sysop: the path as the
// board wrote it and, in parentheses, the host path, as in
// "C:\BBS\LOGS\TELWARD.LOG (/home/bbs/.dosemu/drive_c/BBS/LOGS/TELWARD.LOG)".
// A path that is the host path already, but for its "\" (a board kept in
// host folders), is named once, as the host has it. Not escaped. Cannot
// fail but for memory.
std::string failure_file(const Failure& failure);

// The stop text for a failed system call's errno. ENOENT names the file
// unless `directory_missing` says a directory of the path is absent; an
// errno without a text of its own is a "Device I/O error". Cannot fail.
std::string_view stop_text_for_errno(int error_number, bool directory_missing = false);

// The run's failure for any exception, so that every one reaches the one
// stop: a Failure as it is; a failed memory request (std::bad_alloc) as
// "Out of memory" and a text grown past its limit (std::length_error) as
// "Out of string space", both Operation::memory; a failed system request
// (std::system_error) with the text of its errno (a refused thread or
// process, EAGAIN, as "Out of memory"), Operation::host_service; an
// argument out of range (std::logic_error) as "Illegal function call",
// anything else, and no exception at all (a null `exception`, as
// std::current_exception gives in a terminate handler called without one),
// as "Device I/O error", both Operation::host_service. The
// step is left as it was (0 for a new failure). Cannot fail but for
// memory, which the Failure's text needs.
Failure failure_of(std::exception_ptr exception);

// "0007:0003": two groups of four upper-case hexadecimal digits.
std::string stop_location(const Failure& failure);

}  // namespace telward
