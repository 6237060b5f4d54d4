// Process-level host services: environment variables, the terminal test of
// the standard streams, the status a stop ends with, and ending the process.
#pragma once

#include <string>
#include <string_view>

namespace telward {

// The variable's value, or the empty text when it is not set.
std::string host_environment(std::string_view name);

// True when both standard input and standard output are terminals.
bool standard_streams_are_terminals();
// True when standard output alone is a terminal.
bool standard_output_is_terminal();

// The status with which a stop (a failure, or SIGINT, SIGTERM, SIGHUP) ends
// the process: 2 until a list line has matched, then 1. Async-signal safe to
// read; set from the run's thread.
void set_stop_status(int status);
int stop_status();

// Holds SIGINT, SIGTERM and SIGHUP back on the calling thread while writes
// that belong together are made; one that arrives meanwhile stops the
// process as soon as they are released.
void hold_stop_signals();
void release_stop_signals();

// Writes bytes to standard error, unbuffered, ignoring failures.
void write_standard_error(std::string_view text);

// Waits for one key on the terminal without echo, after discarding keys
// typed ahead, and restores the terminal's settings.
void wait_for_key();

[[noreturn]] void end_process(int status);

}  // namespace telward
