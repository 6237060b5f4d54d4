// Process-level host services: the standard descriptors at start,
// environment variables, writing to standard output, standard error or the
// console after the host console has given it back, waiting for a key, and
// ending the process.
//
// Who owns what: docs/architecture.md (the environment, the process's end).
#pragma once

#include <string>
#include <string_view>

namespace telward {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of standard input,
// output or error (a stop message written into a board file). The first
// call of main, before anything is opened. False when a closed one could
// not be given /dev/null: the program must then open nothing and end.
bool open_standard_descriptors();

// The variable's value, or the empty text when it is not set. Not safe
// against a thread that changes the environment.
std::string host_environment(std::string_view name);

// Writes all of `text` to standard error, unbuffered; failures are ignored
// (there is nowhere left to report them). As write_to_descriptor. Thread
// safe, but texts written from two threads at once may interleave.
void write_standard_error(std::string_view text);

// Writes all of `text` to standard output, unbuffered. Returns the empty
// text, or the reason it could not all be written ("No space left on
// device", "Broken pipe"): output that cannot be written is the caller's
// failure to report, never the end of the process (SIGPIPE is ignored from
// then on).
std::string write_standard_output(std::string_view text);

// Writes all of `text` to descriptor `fd` (standard error, the console
// terminal); failures are ignored. A terminal, shared with the shell, is
// written without blocking (NonBlockingWrites, robust_io.h), with the stop
// signals held: one that does not take output (stopped with Ctrl-S) is
// waited for give_back_wait_ms at most, then the rest is dropped. A file or
// a pipe takes all of it.
void write_to_descriptor(int fd, std::string_view text);

// Waits for one key on standard input's terminal without echo, after
// discarding keys typed ahead, and restores the terminal's settings. Returns
// at once when standard input is not a terminal; a failed read ends the wait.
// A stop signal during the wait restores the settings too, then ends the
// process with the stop status.
void wait_for_key();

// Ends the process with `status` at once: no destructors, no buffered
// output flushed (every write here is unbuffered).
[[noreturn]] void end_process(int status);

}  // namespace telward
