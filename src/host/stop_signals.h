// The process's signals: the stop signals (SIGINT, SIGTERM, SIGHUP), which
// end the run after giving the console back; SIGWINCH, which asks for the
// terminal to be drawn anew; SIGALRM, which only cuts a wait short at its
// deadline (WaitDeadline); and SIGPIPE and SIGXFSZ, which are ignored. Also the status
// with which a stop ends the process.
//
// Who owns what: docs/architecture.md (signals).
#pragma once

#include <signal.h>
#include <time.h>

namespace telward {

// SIGINT, SIGTERM and SIGHUP.
sigset_t stop_signal_set();

// The status with which a stop (a failure, or a stop signal) ends the
// process: 2 until a list line has matched, then 1. Async-signal safe to
// read; set from the run's thread.
void set_stop_status(int status);
int stop_status();

// What a stop signal does before the process ends with stop_status(): a
// plain function with its context, prepared before it is armed. It runs on
// the run's thread inside the handler, so it may use only what
// stop_safety.h lists: async-signal-safe calls, no lock.
using StopAction = void (*)(void* context, int status);

// Installs the handlers once per process (a stop signal the caller chose to
// ignore, as under nohup, stays ignored; SIGPIPE is ignored from then on, so
// that writes to a dead terminal or reader report EPIPE instead of ending
// the process) and arms `action`, replacing any armed before. Call from the
// run's thread.
void arm_stop_signals(StopAction action, void* context);

// SIGPIPE is ignored from here on, so that a write to a pipe whose reader
// has gone fails with EPIPE instead of ending the process. Also done by
// arm_stop_signals.
void ignore_broken_pipe();

// SIGXFSZ is ignored from here on: a write past the file size limit
// (ulimit -f) then fails with EFBIG, which stops the run with "Disk full"
// and the screen given back, instead of killing the process. Also done by
// arm_stop_signals.
void ignore_file_size_signal();

// Disarms the action when `context` is the one armed; a stop signal then
// ends the process at once with stop_status().
void disarm_stop_signals(void* context);

// Blocks the stop signals on the calling thread for as long as it lives:
// while writes that belong together are made (a message's text and header),
// or while the console is given back, a stop signal that arrives waits and
// stops the process as soon as the block ends; a thread started meanwhile
// inherits the mask and never takes them, so that the handler runs on the
// run's own thread. The mask before is restored at the end.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// Cuts the calling thread's blocking calls short (EINTR) once `seconds`
// from now have passed, and again every 50 ms after that, for as long as it
// lives: a wait that must end at a deadline (a lock that another program
// holds) is made as one blocking call, queued by the kernel and granted as
// soon as the lock is free, which this ends at the deadline. The repeats
// catch a deadline that passes just before the call begins. It sends
// SIGALRM to this thread alone, with a handler that does nothing (installed
// here, once, without SA_RESTART); the stop signals still end the process
// during the wait. armed() is false when the system has no timer left, and
// then nothing is cut short.
class WaitDeadline {
 public:
  explicit WaitDeadline(double seconds);
  ~WaitDeadline();
  WaitDeadline(const WaitDeadline&) = delete;
  WaitDeadline& operator=(const WaitDeadline&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};

// A SIGWINCH came since the last take_resize_request (or
// forget_resize_requests): the terminal was resized and is to be drawn whole
// again. resize_pending only looks; take_resize_request also clears it.
// Thread safe.
bool resize_pending();
bool take_resize_request();
void forget_resize_requests();

}  // namespace telward
